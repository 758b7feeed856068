// Names for the cases of parameterised suites, so that the test list shows
// what each case is, the same from build to build, instead of a dump of the
// parameter's bytes.
#pragma once

#include <cctype>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

// A case name from a phrase: letters and digits kept, every run of anything
// else one '_' ("xterm Ctrl-F10" is "xterm_Ctrl_F10").
inline std::string CaseName(std::string_view phrase) {
  std::string name;
  for (char c : phrase) {
    if (std::isalnum(static_cast<unsigned char>(c))) name += c;
    else if (!name.empty() && name.back() != '_') name += '_';
  }
  while (!name.empty() && name.back() == '_') name.pop_back();
  return name.empty() ? "Empty" : name;
}

// The name generator of a suite whose cases carry a `label`.
struct ByLabel {
  template <class Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return CaseName(info.param.label);
  }
};
