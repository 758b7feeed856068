// libFuzzer target: any bytes from a terminal through the key decoder, as
// the keyboard feeds it: decode while something decodes, then once more as
// if the terminal had gone quiet.  Every answer must stay inside the buffer
// and move on, and the quiet pass must leave nothing undecoded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/pc/key_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool utf8 = (data[0] & 1) != 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  for (int quiet : {0, kLoneEscMs}) {
    while (!rest.empty()) {
      const KeyDecode d = DecodeKey(rest, quiet, utf8);
      if (d.kind == KeyDecode::kPartial) {
        if (quiet >= kLoneEscMs) std::abort();
        break;
      }
      if (d.length == 0 || d.length > rest.size()) std::abort();
      if (d.kind == KeyDecode::kComplete && d.word == 0) std::abort();
      rest.remove_prefix(d.length);
    }
  }
  return 0;
}
