// STATUS: the sysop's two status rows below the output window.  Never sent
// to the caller.
#include "door/status.h"

#include <cstdint>
#include <string>

#include "dev/console.h"
#include "door/door_state.h"
#include "door/gettime.h"

namespace {

constexpr int kTopRow = 23;
constexpr int kBottomRow = 24;
constexpr uint8_t kStatusAttribute = 0x70;   // black on light grey
constexpr size_t kRowWidth = 80;
constexpr size_t kPasswordWidth = 12;
constexpr size_t kStartTimeColumn = 67;

uint16_t RowStart(int row) { return static_cast<uint16_t>(row * 256); }

std::string PadRight(const std::string& text, size_t width) {
  if (text.size() >= width) return text;
  return text + std::string(width - text.size(), ' ');
}

std::string PadLeft(const std::string& text, size_t width) {
  if (text.size() >= width) return text;
  return std::string(width - text.size(), ' ') + text;
}

// A blank where the minus sign would go, as the record's numbers are shown.
std::string Signed(int32_t value) {
  std::string text = std::to_string(value);
  if (value >= 0) text.insert(text.begin(), ' ');
  return text;
}

// The status rows do not wrap: whatever would run past column 79 is cut,
// so an overlong name or location can never spill into the next row.
void WriteRow(int row, const std::string& text) {
  SetCursor(RowStart(row));
  WriteAtCursor(text.size() > kRowWidth ? text.substr(0, kRowWidth) : text);
}

// One asterisk per character, never the password itself; at most as many
// as its field holds.
std::string MaskedPassword() {
  size_t stars = DoorState.Password.size() < kPasswordWidth ? DoorState.Password.size() : kPasswordWidth;
  return PadRight(std::string(stars, '*'), kPasswordWidth);
}

void DrawNormalStatus() {
  const auto& d = DoorState;
  std::string speed = d.LocalMode != 0 ? "Local" : std::to_string(d.BaudRate);
  std::string name = d.UserName.size() > 30 ? d.UserName.substr(0, 30) : d.UserName;
  // A node of three digits or a speed of six (115200) takes its room from
  // the blanks after the name, then from the name: the start time stays at
  // column 67 and the clock at 74, where RefreshStatusClock redraws it.
  std::string caller = PadLeft(std::to_string(d.NodeNumber), 2) + " (" + PadLeft(speed, 5) + ") " +
                       PadRight(name, 30);
  caller = PadRight(caller.substr(0, kStartTimeColumn), kStartTimeColumn);
  WriteRow(kTopRow, caller + PadRight(KitState.StartTimeText, 5) + "  " + KitState.ClockText);
  WriteRow(kBottomRow, " " + d.LastCallDate + "  TO =" + Signed(d.TimesOn) + "    Level =" +
                           Signed(d.SecurityLevel) + "    U =" + Signed(d.Uploads) + "    D =" +
                           Signed(d.Downloads) + "      [End]=Keys");
  KitState.StatusClockOn = 1;
}

void DrawKeyLegend() {
  WriteRow(kTopRow, "            [F5] = Dos Shell        [F8] = Twit            [F10] = Chat");
  WriteRow(kBottomRow,
           "          [Home] = User Info   [F10/CF10] = Answer Page     [\x18\x19] = Time");
  KitState.StatusClockOn = 0;
}

void DrawCallerDetails() {
  const auto& d = DoorState;
  std::string top(1, ' ');
  top += PadRight(d.CallingFrom, 29) + "   Home : " + d.HomePhone + "   Bus : " + d.DataPhone;
  WriteRow(kTopRow, top);
  WriteRow(kBottomRow, " Pwrd : " + MaskedPassword() + "     Subscription : " + d.ExpirationDate +
                           "       Page :" + Signed(d.PageLength));
  KitState.StatusClockOn = 0;
}

}  // namespace

void StatusLine(int16_t mode) {
  KitState.ClockText = TimeText().substr(0, 5);
  if (mode != kStatusNormal && mode != kStatusRefresh && mode != kStatusKeyLegend &&
      mode != kStatusCaller) {
    return;
  }

  uint16_t cursor = GetCursor();
  // The refresh writes the normal status in place when it is already up, so
  // the rows do not flicker.
  if (mode != kStatusRefresh || KitState.StatusClockOn == 0) {
    BlankRows(kTopRow, kBottomRow, kStatusAttribute);
  }
  if (mode == kStatusNormal || mode == kStatusRefresh)
    DrawNormalStatus();
  else if (mode == kStatusKeyLegend)
    DrawKeyLegend();
  else
    DrawCallerDetails();
  SetCursor(cursor);
}
