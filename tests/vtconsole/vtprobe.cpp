// vtprobe: the keyboard and display state of a Linux virtual console, read
// and set with the console's ioctls, for the console suite's guest (it runs
// in the test machine, linked statically; busybox has no tool for these).
//
//   vtprobe TTY              prints one line:
//     keyboard=unicode leds=num locks=num defaults=- display=text
//     switching=auto active=1 input=0
//   vtprobe TTY SETTING...   sets each, in order, and prints nothing:
//     keyboard=raw|mediumraw|xlate|unicode|off   the keyboard mode (KDSKBMODE)
//     display=text|graphics                      the display mode (KDSETMODE)
//     switching=auto                             console switches done by the
//                                                kernel again (VT_SETMODE)
//     flush=input                                typed-ahead input dropped
//                                                (TCIFLUSH)
//     locks=LIGHTS                               the lock states (KDSKBLED),
//                                                the defaults kept
//     defaults=LIGHTS                            the lock states a reset of
//                                                the console brings (KDSKBLED),
//                                                the states kept
//     leds=locks                                 the LEDs showing the lock
//                                                states (KDSETLED 0xFF)
//     leds=LIGHTS                                those LEDs lit, the lock
//                                                states left as they are
//                                                (KDSETLED, as setleds -L)
//
// keyboard: KDGKBMODE; leds: the LEDs the console has lit (KDGETLED); locks:
// its lock states (KDGKBLED's low bits), defaults: those a reset brings
// (its high bits), each LIGHTS a list of num, caps, scroll or "-" for none;
// display: KDGETMODE; switching: VT_GETMODE (auto, or process when a
// program handles console switches itself); active: the console shown now
// (VT_GETSTATE); input: the bytes typed and not yet read (FIONREAD). Exit
// status 0, or 1 with a message on standard error when the device cannot
// be opened or an ioctl fails, 2 for a usage error.
#include <fcntl.h>
#include <linux/kd.h>
#include <linux/vt.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

struct Name {
  int value;
  std::string_view name;
};

constexpr std::array<Name, 5> kKeyboardModes = {{
    {K_RAW, "raw"},
    {K_MEDIUMRAW, "mediumraw"},
    {K_XLATE, "xlate"},
    {K_UNICODE, "unicode"},
    {K_OFF, "off"},
}};

constexpr std::array<Name, 2> kDisplayModes = {{{KD_TEXT, "text"}, {KD_GRAPHICS, "graphics"}}};

// The bits of KDGETLED and of KDGKBLED's low nibble.
constexpr std::array<Name, 3> kLights = {
    {{LED_NUM, "num"}, {LED_CAP, "caps"}, {LED_SCR, "scroll"}}};

template <std::size_t N>
std::string_view NameOf(const std::array<Name, N>& names, int value) {
  for (const Name& n : names) {
    if (n.value == value) {
      return n.name;
    }
  }
  return "unknown";
}

template <std::size_t N>
bool ValueOf(const std::array<Name, N>& names, std::string_view name, int& value) {
  for (const Name& n : names) {
    if (n.name == name) {
      value = n.value;
      return true;
    }
  }
  return false;
}

void PrintLights(const char* field, unsigned bits) {
  std::printf(" %s=", field);
  bool any = false;
  for (const Name& n : kLights) {
    if ((bits & static_cast<unsigned>(n.value)) != 0) {
      std::printf("%s%.*s", any ? "," : "", static_cast<int>(n.name.size()), n.name.data());
      any = true;
    }
  }
  if (!any) {
    std::printf("-");
  }
}

bool Failed(const char* what) {
  std::fprintf(stderr, "vtprobe: %s: %s\n", what, std::strerror(errno));
  return false;
}

bool Print(int fd) {
  int keyboard = 0;
  int display = 0;
  char leds = 0;
  char locks = 0;
  vt_mode switching{};
  vt_stat state{};
  if (ioctl(fd, KDGKBMODE, &keyboard) != 0) {
    return Failed("KDGKBMODE");
  }
  if (ioctl(fd, KDGETLED, &leds) != 0) {
    return Failed("KDGETLED");
  }
  if (ioctl(fd, KDGKBLED, &locks) != 0) {
    return Failed("KDGKBLED");
  }
  if (ioctl(fd, KDGETMODE, &display) != 0) {
    return Failed("KDGETMODE");
  }
  if (ioctl(fd, VT_GETMODE, &switching) != 0) {
    return Failed("VT_GETMODE");
  }
  if (ioctl(fd, VT_GETSTATE, &state) != 0) {
    return Failed("VT_GETSTATE");
  }
  const std::string_view mode = NameOf(kKeyboardModes, keyboard);
  int pending = 0;
  if (ioctl(fd, FIONREAD, &pending) != 0) {
    return Failed("FIONREAD");
  }
  std::printf("keyboard=%.*s", static_cast<int>(mode.size()), mode.data());
  PrintLights("leds", static_cast<unsigned char>(leds));
  PrintLights("locks", static_cast<unsigned char>(locks) & 0x07u);
  PrintLights("defaults", (static_cast<unsigned char>(locks) >> 4) & 0x07u);
  const std::string_view shown = NameOf(kDisplayModes, display);
  std::printf(" display=%.*s switching=%s active=%u input=%d\n", static_cast<int>(shown.size()),
              shown.data(), switching.mode == VT_PROCESS ? "process" : "auto", state.v_active,
              pending);
  return std::fflush(stdout) == 0;
}

// A LIGHTS list ("num,caps", "-") as the bits of KDSETLED.
bool LightsOf(std::string_view list, unsigned& bits) {
  bits = 0;
  if (list == "-") {
    return true;
  }
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    int bit = 0;
    if (!ValueOf(kLights, list.substr(0, comma), bit)) {
      return false;
    }
    bits |= static_cast<unsigned>(bit);
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
  }
  return bits != 0;
}

// Sets the lock states (shift 0) or their defaults (shift 4), keeping the other.
bool SetLocks(int fd, unsigned bits, unsigned shift) {
  char both = 0;
  if (ioctl(fd, KDGKBLED, &both) != 0) {
    return Failed("KDGKBLED");
  }
  const unsigned kept = static_cast<unsigned char>(both) & (shift == 0 ? 0x70u : 0x07u);
  return ioctl(fd, KDSKBLED, static_cast<unsigned long>(kept | (bits << shift))) == 0 ||
         Failed("KDSKBLED");
}

// One SETTING argument; false after a message.
bool Set(int fd, std::string_view setting) {
  const std::size_t equals = setting.find('=');
  const std::string_view field = setting.substr(0, equals);
  const std::string_view value =
      equals == std::string_view::npos ? std::string_view() : setting.substr(equals + 1);
  int number = 0;
  if (field == "keyboard" && ValueOf(kKeyboardModes, value, number)) {
    return ioctl(fd, KDSKBMODE, number) == 0 || Failed("KDSKBMODE");
  }
  if (field == "display" && ValueOf(kDisplayModes, value, number)) {
    return ioctl(fd, KDSETMODE, number) == 0 || Failed("KDSETMODE");
  }
  if (field == "switching" && value == "auto") {
    vt_mode automatic{};
    automatic.mode = VT_AUTO;
    return ioctl(fd, VT_SETMODE, &automatic) == 0 || Failed("VT_SETMODE");
  }
  unsigned bits = 0;
  if (field == "locks" && LightsOf(value, bits)) {
    return SetLocks(fd, bits, 0);
  }
  if (field == "defaults" && LightsOf(value, bits)) {
    return SetLocks(fd, bits, 4);
  }
  if (field == "leds" && value == "locks") {
    return ioctl(fd, KDSETLED, 0xFFul) == 0 || Failed("KDSETLED");
  }
  if (field == "leds" && LightsOf(value, bits)) {
    return ioctl(fd, KDSETLED, static_cast<unsigned long>(bits)) == 0 || Failed("KDSETLED");
  }
  if (field == "flush" && value == "input") {
    return tcflush(fd, TCIFLUSH) == 0 || Failed("tcflush");
  }
  std::fprintf(stderr, "vtprobe: unknown setting '%.*s'\n", static_cast<int>(setting.size()),
               setting.data());
  errno = EINVAL;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: vtprobe TTY [keyboard=MODE] [display=MODE] [switching=auto] "
                 "[flush=input] [locks=LIGHTS] [defaults=LIGHTS] [leds=locks|LIGHTS]\n");
    return 2;
  }
  const int fd = open(argv[1], O_RDWR | O_NOCTTY);
  if (fd < 0) {
    Failed(argv[1]);
    return 1;
  }
  bool ok = true;
  if (argc == 2) {
    ok = Print(fd);
  }
  for (int i = 2; ok && i < argc; ++i) {
    ok = Set(fd, argv[i]);
  }
  close(fd);
  return ok ? 0 : 1;
}
