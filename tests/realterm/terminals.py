"""The emulators the suite drives, each with the options it is started with.

Each entry says how to start the emulator at 80x25 with the DejaVu Sans Mono
font running a command, which settings differ from the emulator's defaults
and why, and how to read the emulator's own view of its screen where it has
one. Every emulator runs with an empty home directory of its own, so no
user or system configuration of this machine takes part; where a setting
has to be given, it is given on the command line or in a file written here.

The settings are few and all of one kind: what a user of the program would
set so that the keys reach it (Alt sends an ESC prefix, no menu or shortcut
takes a key the program reads, no scrollbar or menu bar takes room).
"""

import os

import subprocess
import time

from harness import quote, read_text, spawn
from termharness import wait_until

FONT = "DejaVu Sans Mono"

# The key bound in xterm to its print-immediate action and in st to its screen
# dump: a key the program does not read.
VIEW_KEY = "Pause"


# The commands each run needs, with the Debian packages that bring them.
PACKAGE_OF = {"Xvfb": "xvfb", "xauth": "xauth", "xdotool": "xdotool", "xterm": "xterm",
              "urxvt": "rxvt-unicode", "st": "stterm", "kitty": "kitty",
              "xfce4-terminal": "xfce4-terminal", "dbus-daemon": "dbus-daemon",
              "mlterm": "mlterm", "screen": "screen", "tmux": "tmux", "xwd": "x11-apps",
              "xclip": "xclip", "gnome-terminal": "gnome-terminal", "konsole": "konsole",
              "alacritty": "alacritty", "qterminal": "qterminal", "terminology": "terminology",
              "foot": "foot", "sway": "sway", "swaymsg": "sway", "wtype": "wtype", "grim": "grim"}
COMMON_COMMANDS = {"x11": ["Xvfb", "xauth", "xdotool"], "wayland": ["sway", "swaymsg", "wtype"]}
SCREENSHOT_COMMANDS = {"x11": ["xwd"], "wayland": ["grim"]}


def missing_commands(emulator, screenshots=False):
    """The commands of the run not found, each with its package."""
    import shutil

    needed = COMMON_COMMANDS[emulator.display] + emulator.commands + (
        SCREENSHOT_COMMANDS[emulator.display] if screenshots else [])
    return ["%s (package %s)" % (c, PACKAGE_OF[c]) for c in needed if shutil.which(c) is None]


class Emulator:
    def __init__(self, name, package, term, argv, settings, view=None, stop=None, inner=None,
                 commands=None, view_name=None, display="x11", rows=25, window_by_pid=False,
                 key_protocol=False, screen_from_output=None):
        self.name = name
        self.commands = commands or [name]
        self.package = package  # the Debian package, for the report
        self.term = term
        self.argv = argv  # (terminal, loop argv) -> argv
        self.settings = settings  # [(setting, why)] beside the defaults
        self.view = view  # terminal -> rows of its screen, or None
        self.view_name = view_name
        self.stop = stop
        self.inner = inner  # the multiplexer run inside xterm, if any
        self.display = display  # "x11" (Xvfb) or "wayland" (sway)
        self.rows = rows  # the rows its terminal has at 80 columns under the suite's display
        self.window_by_pid = window_by_pid  # found by its process, not by its title
        self.key_protocol = key_protocol  # it speaks the kitty keyboard protocol
        # Without a view: why the program's own output file stands in for one.
        self.screen_from_output = screen_from_output


def rows_of(text, height=25):
    rows = text.split("\n")
    if rows and rows[-1] == "":
        rows.pop()
    rows = [r.rstrip() for r in rows[:height]]
    return rows + [""] * (height - len(rows))


# xterm -------------------------------------------------------------------

XTERM_RESOURCES = [
    ("*metaSendsEscape: true",
     "Alt sends ESC before the key; by default xterm in a UTF-8 locale sends the plain key"),
    ("*printFileImmediate: {dir}/view",
     "the print-immediate action writes the screen to files named view<time> in the test's folder"),
    ("*printOptsImmediate: 1", "print-immediate writes the visible screen only, no saved lines"),
    ("*printModeImmediate: 0", "print-immediate writes the text without attributes"),
    ("*VT100.translations: #override <Key>%s: print-immediate()" % VIEW_KEY,
     "the %s key runs print-immediate (the program never reads %s)" % (VIEW_KEY, VIEW_KEY)),
]


def xterm_argv(t, command, title=None):
    argv = ["xterm", "-T", title or t.title, "-geometry", "80x25+0+0", "-fa", FONT, "-fs", "11", "+sb"]
    for resource, _ in XTERM_RESOURCES:
        argv += ["-xrm", "XTerm" + resource.format(dir=t.dir)]
    return argv + ["-e"] + command


def xterm_view(t):
    """Presses the key bound to print-immediate and reads the file it writes.

    The file's name carries the time to the second, so each file is removed
    once read and the next press, even within the same second, writes anew.
    """
    t.key(VIEW_KEY)

    def written():
        for name in os.listdir(t.dir):
            if name.startswith("view"):
                text = read_text(os.path.join(t.dir, name))
                # A file with fewer than 25 line ends is still being written.
                if text is not None and text.count("\n") >= 25:
                    os.remove(os.path.join(t.dir, name))
                    return text
        return None

    return rows_of(wait_until(written, "xterm's print-immediate file", timeout=10))


# rxvt-unicode -------------------------------------------------------------

# A perl extension of ours, loaded with -perl-lib/-pe: on the view key it
# writes urxvt's screen rows, as urxvt holds them, to $ZORVIK_VIEW.
URXVT_VIEW_EXTENSION = r"""#! perl
sub on_key_press {
   my ($self, $event, $keysym, $string) = @_;
   return () unless $keysym == 0xff13;  # Pause
   my $path = $ENV{ZORVIK_VIEW};
   open my $out, ">:utf8", "$path.tmp" or return 1;
   for my $row (0 .. $self->nrow - 1) {
      my $line = $self->ROW_t($row);
      $line =~ s/\s+$//;
      print $out "$line\n";
   }
   close $out;
   rename "$path.tmp", $path;
   1
}
"""


def urxvt_argv(t, command):
    lib = os.path.join(t.dir, "urxvt-perl")
    os.mkdir(lib)
    with open(os.path.join(lib, "zorvikview"), "w") as f:
        f.write(URXVT_VIEW_EXTENSION)
    t.env["ZORVIK_VIEW"] = os.path.join(t.dir, "view")
    return ["urxvt", "-title", t.title, "-geometry", "80x25+0+0", "-fn",
            "xft:%s:pixelsize=15" % FONT, "+sb", "-perl-lib", lib,
            "-pe", "-searchable-scrollback,zorvikview", "-e"] + command


def file_view(t, path, what):
    """Presses the view key and waits for the file the terminal writes."""
    if os.path.exists(path):
        os.remove(path)
    t.key(VIEW_KEY)
    text = wait_until(lambda: read_text(path), what, timeout=10)
    os.remove(path)
    return rows_of(text)


def urxvt_view(t):
    return file_view(t, os.path.join(t.dir, "view"), "urxvt's screen rows")


# st ------------------------------------------------------------------------

ST_PRINT_KEY = "shift+Print"


def st_argv(t, command):
    return ["st", "-t", t.title, "-g", "80x25+0+0", "-f", "%s:pixelsize=15" % FONT,
            "-o", os.path.join(t.dir, "st-io"), "-e"] + command


def st_view(t):
    """Shift-Print makes st dump its screen to the -o file, after the output it logs there.

    The dump is what the file gains after the key, once the program is idle;
    a chunk with escape sequences in it is output still arriving, and the
    caller's wait tries again.
    """
    path = os.path.join(t.dir, "st-io")
    start = os.path.getsize(path) if os.path.exists(path) else 0
    t.key(ST_PRINT_KEY)

    def dumped():
        with open(path, "rb") as f:
            f.seek(start)
            chunk = f.read()
        return chunk if chunk.count(b"\n") >= 25 else None

    chunk = wait_until(dumped, "st's screen dump", timeout=10).decode("utf-8", "replace")
    return rows_of(chunk)


# kitty ---------------------------------------------------------------------

KITTY_OPTIONS = [
    ("allow_remote_control=socket-only", "the test reads the screen with kitty @ get-text"),
    ("initial_window_width=80c", "80 columns"),
    ("initial_window_height=25c", "25 rows"),
    ("remember_window_size=no", "the size above, not one remembered"),
    ("window_padding_width=0", "no padding around the cells"),
    ("font_family=%s" % FONT, "the font"),
    ("font_size=11", "the font size"),
    ("update_check_interval=0", "no network access"),
    ("shell_integration=disabled", "nothing injected into shells"),
    ("confirm_os_window_close=0", "closing the window asks nothing"),
    ("enable_audio_bell=no", "no sound device"),
]


def kitty_socket(t):
    return "unix:" + os.path.join(t.dir, "kitty.sock")


def kitty_argv(t, command):
    t.env["LIBGL_ALWAYS_SOFTWARE"] = "1"  # Mesa's software OpenGL (llvmpipe)
    argv = ["kitty", "--config", "NONE", "--title", t.title, "--listen-on", kitty_socket(t)]
    for option, _ in KITTY_OPTIONS:
        argv += ["-o", option]
    return argv + command


def kitty_view(t):
    result = subprocess.run(["kitty", "@", "--to", kitty_socket(t), "get-text"], env=t.env,
                            capture_output=True, text=True, timeout=15)
    if result.returncode != 0:
        raise AssertionError("kitty @ get-text failed: " + result.stderr.strip())
    return rows_of(result.stdout)


# xfce4-terminal (VTE) -------------------------------------------------------

XFCE_RC = """[Configuration]
MiscMenubarDefault=FALSE
MiscToolbarDefault=FALSE
MiscBordersDefault=FALSE
MiscConfirmClose=FALSE
MiscShowUnsafePasteDialog=FALSE
ScrollingBar=TERMINAL_SCROLLBAR_NONE
ShortcutsNoMenukey=TRUE
ShortcutsNoMnemonics=TRUE
ShortcutsNoHelpkey=TRUE
FontName={font} 11
"""

# Window shortcuts of xfce4-terminal that take keys the program reads.
XFCE_ACCELS = ["fullscreen", "prev-tab", "next-tab", "contents"]


def xfce_argv(t, command):
    conf = os.path.join(t.home, ".config", "xfce4", "terminal")
    os.makedirs(conf)
    with open(os.path.join(conf, "terminalrc"), "w") as f:
        f.write(XFCE_RC.format(font=FONT))
    with open(os.path.join(conf, "accels.scm"), "w") as f:
        for action in XFCE_ACCELS:
            f.write('(gtk_accel_path "<Actions>/terminal-window/%s" "")\n' % action)
    # A session bus of its own, ended with the terminal; no accessibility bus.
    bus = spawn(["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"],
                env=t.env, stdout=subprocess.PIPE, text=True)
    t.helpers.append(bus)
    t.env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()
    t.env.update(NO_AT_BRIDGE="1", GTK_A11Y="none")
    return ["xfce4-terminal", "--disable-server", "--title", t.title,
            "--dynamic-title-mode=none", "--geometry", "80x25+0+0", "--font", "%s 11" % FONT,
            "--hide-menubar", "--hide-scrollbar", "--hide-toolbar", "-x"] + command


# mlterm --------------------------------------------------------------------


# mlterm's own shortcuts on keys the program reads: Ctrl-F1 to Ctrl-F4 open
# windows and ptys, Shift-F1 to Shift-F7 split and close screens.
MLTERM_UNUSED = ["OPEN_SCREEN", "OPEN_PTY", "NEXT_PTY", "PREV_PTY", "HSPLIT_SCREEN",
                 "VSPLIT_SCREEN", "NEXT_SCREEN", "PREV_SCREEN", "CLOSE_SCREEN", "HEXPAND_SCREEN",
                 "VEXPAND_SCREEN", "RESET"]


def mlterm_argv(t, command):
    conf = os.path.join(t.home, ".mlterm")
    os.makedirs(conf)
    with open(os.path.join(conf, "key"), "w") as f:
        f.write("".join("UNUSED=%s\n" % action for action in MLTERM_UNUSED))
    return ["mlterm", "--title", t.title, "-g", "80x25+0+0", "--deffont", FONT, "-w", "15",
            "--sb=false", "--meta=esc", "-e"] + command


def mlterm_view(t):
    """mlterm's snapshot command (its control sequence OSC 5379) writes ~/.mlterm/*.snp.

    The sequence is written to the terminal's tty from outside the program,
    while the program waits for a key; it changes nothing on the screen.
    """
    conf = os.path.join(t.home, ".mlterm")
    for name in os.listdir(conf):
        if name.endswith(".snp"):
            os.remove(os.path.join(conf, name))
    with open(t.tty(), "w") as tty:
        tty.write("\033]5379;snapshot\007")

    def written():
        for name in os.listdir(conf):
            if name.endswith(".snp"):
                text = read_text(os.path.join(conf, name))
                if text is not None and text.count("\n") >= 24:
                    return text
        return None

    return rows_of(wait_until(written, "mlterm's snapshot", timeout=10))


# GNU screen and tmux inside xterm ------------------------------------------

SCREENRC_LINES = [
    ("startup_message off", "no start-up page waiting for a key"),
    ("autodetach off", "screen ends with its xterm instead of staying detached"),
    ("vbell off", "no flash"),
    ("defscrollback 0", "no scrollback"),
    ("hardstatus off", "no status line: all 25 rows belong to the program"),
]
SCREENRC = "".join(line + "\n" for line, _ in SCREENRC_LINES)


def screen_name(t):
    return "zorvik-%s" % os.path.basename(t.dir)


def screen_argv(t, command):
    rc = os.path.join(t.dir, "screenrc")
    with open(rc, "w") as f:
        f.write(SCREENRC)
    return xterm_argv(t, ["screen", "-S", screen_name(t), "-c", rc] + command)


def screen_view(t):
    path = os.path.join(t.dir, "hardcopy.%d" % time.monotonic_ns())
    subprocess.run(["screen", "-S", screen_name(t), "-X", "hardcopy", path], env=t.env,
                   capture_output=True, timeout=15)
    text = wait_until(lambda: read_text(path), "screen's hardcopy", timeout=10)
    return rows_of(text)


def screen_stop(t):
    subprocess.run(["screen", "-S", screen_name(t), "-X", "quit"], env=t.env,
                   capture_output=True, timeout=15)


TMUX_CONF_LINES = [
    ("set -g status off", "no status line: the pane is 80x25"),
    ("set -g destroy-unattached on", "the session ends with its xterm"),
]
TMUX_CONF = "".join(line + "\n" for line, _ in TMUX_CONF_LINES)


def tmux_socket(t):
    return os.path.join(t.dir, "tmux.sock")


def tmux_argv(t, command):
    conf = os.path.join(t.dir, "tmux.conf")
    with open(conf, "w") as f:
        f.write(TMUX_CONF)
    return xterm_argv(t, ["tmux", "-S", tmux_socket(t), "-f", conf, "new-session", "-s", "t",
                          quote(*command)])


def tmux_view(t):
    result = subprocess.run(["tmux", "-S", tmux_socket(t), "capture-pane", "-p", "-t", "t"],
                            env=t.env, capture_output=True, text=True, timeout=15)
    if result.returncode != 0:
        raise AssertionError("tmux capture-pane failed: " + result.stderr.strip())
    return rows_of(result.stdout)


def tmux_stop(t):
    subprocess.run(["tmux", "-S", tmux_socket(t), "kill-server"], env=t.env, capture_output=True,
                   timeout=15)


# The X selection as a view ---------------------------------------------------

_drags = {"count": 0}
DRAG_STEP_SECONDS = 0.03


def selection_view(t):
    """Drags the mouse over the whole window and reads X's primary selection.

    Terminals without a text view of their own still give the text under a
    selection as they hold it, trailing blanks left out. The program never
    turns mouse reporting on, so the drag reaches the terminal, not the
    program. Each drag goes the other way from the one before, so that two
    presses in a row at the same place never make a double click, and moves
    in steps with DRAG_STEP_SECONDS between them, as a hand does (qterminal
    makes no selection of a press followed at once by the release).
    """
    width, height = t.display.geometry(t.window)
    # A few pixels in from the corners: inside the first and the last cell, past any
    # frame drawn around the terminal.
    corners = [(4, 4), (width - 5, height - 5)]
    _drags["count"] += 1
    if _drags["count"] % 2 == 0:
        corners.reverse()
    (x0, y0), (x1, y1) = corners
    pause = ["sleep", DRAG_STEP_SECONDS]
    t.display.xdotool("mousemove", "--window", t.window, x0, y0, "mousedown", 1, *pause,
                      "mousemove", "--window", t.window, (x0 + x1) // 2, (y0 + y1) // 2, *pause,
                      "mousemove", "--window", t.window, x1, y1, *pause, "mouseup", 1)
    result = subprocess.run(["xclip", "-o", "-selection", "primary"], env=t.env,
                            capture_output=True, timeout=10)
    if result.returncode != 0:
        return [""] * 25  # nothing selected yet: the caller's wait tries again
    return rows_of(result.stdout.decode("utf-8", "replace"))


def ini_text(entries, first=()):
    """[(section, key, value, why)] as an ini file: each section once, in order of first use."""
    sections = {}
    for section, key, value in list(first) + [e[:3] for e in entries]:
        sections.setdefault(section, []).append("%s=%s" % (key, value))
    return "".join("[%s]\n%s\n\n" % (name, "\n".join(lines)) for name, lines in sections.items())


def ini_settings(entries, where):
    """The entries for the report: "where [section] key=value" and why."""
    return [("%s [%s] %s=%s" % (where, section, key, value), why)
            for section, key, value, why in entries]


def private_bus(t):
    """A D-Bus session bus of the terminal's own, ended with it."""
    with open(t.path("bus.log"), "w") as log:
        bus = spawn(["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"],
                    env=t.env, ids=t.ids, stdout=subprocess.PIPE, stderr=log, text=True)
    t.helpers.append(bus)
    t.env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()


# GNOME Terminal (VTE) --------------------------------------------------------

GNOME_PROFILE = "org/gnome/terminal/legacy/profiles:/:b1dcc9dd-5262-4d8d-a863-c897e6d979b9"
GNOME_KEYFILE = [
    ("org/gnome/terminal/legacy", "default-show-menubar", "false", "no menu bar"),
    ("org/gnome/terminal/legacy", "menu-accelerator-enabled", "false",
     "F10 reaches the program instead of opening the menu"),
    ("org/gnome/terminal/legacy/keybindings", "full-screen", "'disabled'",
     "F11 reaches the program instead of making the window full-screen"),
    ("org/gnome/terminal/legacy/keybindings", "prev-tab", "'disabled'",
     "Ctrl-Page Up reaches the program"),
    ("org/gnome/terminal/legacy/keybindings", "next-tab", "'disabled'",
     "Ctrl-Page Down reaches the program"),
    (GNOME_PROFILE, "use-system-font", "false", "the font below, not the desktop's"),
    (GNOME_PROFILE, "font", "'%s 11'" % FONT, "the font"),
    (GNOME_PROFILE, "scrollbar-policy", "'never'", "no scrollbar"),
    (GNOME_PROFILE, "audible-bell", "false", "no sound device"),
]

# GTK's own key binding of every widget: Shift-F10 opens the context menu.
GTK_CSS = """@binding-set zorvik-no-popup { unbind "<shift>F10"; }
vte-terminal { -gtk-key-bindings: zorvik-no-popup; }
"""


def gnome_argv(t, command):
    conf = os.path.join(t.home, ".config")
    os.makedirs(os.path.join(conf, "glib-2.0", "settings"))
    with open(os.path.join(conf, "glib-2.0", "settings", "keyfile"), "w") as f:
        f.write(ini_text(GNOME_KEYFILE))
    os.makedirs(os.path.join(conf, "gtk-3.0"))
    with open(os.path.join(conf, "gtk-3.0", "gtk.css"), "w") as f:
        f.write(GTK_CSS)
    # The terminal's window belongs to gnome-terminal-server, which the bus
    # starts with the bus's environment: the settings backend goes there.
    t.env.update(GSETTINGS_BACKEND="keyfile", NO_AT_BRIDGE="1", GTK_A11Y="none")
    private_bus(t)
    return ["gnome-terminal", "--wait", "--geometry", "80x25+0+0", "--"] + command


# Konsole ----------------------------------------------------------------------

KONSOLE_PROFILE = [
    ("General", "TerminalColumns", "80", "80 columns"),
    ("General", "TerminalRows", "25", "25 rows"),
    ("Appearance", "Font", "%s,11,-1,5,50,0,0,0,0,0" % FONT, "the font"),
    ("Scrolling", "ScrollBarPosition", "2", "no scrollbar"),
]
# Window actions whose shortcuts take keys the program reads.
KONSOLE_UNBOUND = [("fullscreen", "F11"), ("help_whats_this", "Shift-F1")]
KONSOLE_UI = """<!DOCTYPE gui SYSTEM "kpartgui.dtd">
<gui name="konsole" version="999">
 <ActionProperties scheme="Default">
%s </ActionProperties>
</gui>
"""


KONSOLE_SESSION_UI = """<!DOCTYPE gui SYSTEM "kpartgui.dtd">
<gui name="session" version="999">
</gui>
"""


def konsole_argv(t, command):
    data = os.path.join(t.home, ".local", "share")
    os.makedirs(os.path.join(data, "konsole"))
    with open(os.path.join(data, "konsole", "zorvik.profile"), "w") as f:
        f.write(ini_text(KONSOLE_PROFILE, first=[("General", "Name", "zorvik")]))
    os.makedirs(os.path.join(t.home, ".config"))
    with open(os.path.join(t.home, ".config", "konsolerc"), "w") as f:
        f.write("[Desktop Entry]\nDefaultProfile=zorvik.profile\n")
    os.makedirs(os.path.join(data, "kxmlgui5", "konsole"))
    with open(os.path.join(data, "kxmlgui5", "konsole", "konsoleui.rc"), "w") as f:
        f.write(KONSOLE_UI % "".join('  <Action name="%s" shortcut=""/>\n' % name
                                     for name, _ in KONSOLE_UNBOUND))
    with open(os.path.join(data, "kxmlgui5", "konsole", "sessionui.rc"), "w") as f:
        f.write(KONSOLE_SESSION_UI)
    t.env["QT_QPA_PLATFORM"] = "xcb"
    return ["konsole", "--separate", "--nofork", "--hide-menubar", "--hide-tabbar",
            "--profile", "zorvik", "-e"] + command


# Alacritty --------------------------------------------------------------------

ALACRITTY_OPTIONS = [
    ("window.dimensions.columns=80", "80 columns"),
    ("window.dimensions.lines=25", "25 rows"),
    ("font.normal.family=%s" % FONT, "the font"),
    ("font.size=11", "the font size"),
]


def alacritty_argv(t, command):
    t.env["LIBGL_ALWAYS_SOFTWARE"] = "1"  # Mesa's software OpenGL (llvmpipe)
    argv = ["alacritty", "--config-file", "/dev/null", "--title", t.title]
    for option, _ in ALACRITTY_OPTIONS:
        argv += ["-o", option]
    return argv + ["-e"] + command


# QTerminal --------------------------------------------------------------------

QTERMINAL_INI = [
    ("General", "fontFamily", FONT, "the font"),
    ("General", "fontSize", "11", "the font size"),
    ("General", "MenuVisible", "false", "no menu bar"),
    ("General", "ScrollbarPosition", "0", "no scrollbar"),
    ("General", "HideTabBarWithOneTab", "true", "no tab bar"),
    ("General", "AskOnExit", "false", "closing the window asks nothing"),
    ("General", "SaveSizeOnExit", "false", "the size below, not one remembered"),
    ("General", "SavePosOnExit", "false", "no position remembered"),
    ("General", "showTerminalSizeHint", "false", "no size shown over the text on a resize"),
    ("General", "highlightCurrentTerminal", "false", "no frame around the terminal"),
    ("MainWindow", "fixedSize", "@Size(728 464)",
     "the window size in pixels that holds 80x25 cells of the font"),
    ("Shortcuts", "Fullscreen", "", "F11 reaches the program instead of making the window "
     "full-screen"),
]


def qterminal_argv(t, command):
    conf = os.path.join(t.home, ".config", "qterminal.org")
    os.makedirs(conf)
    with open(os.path.join(conf, "qterminal.ini"), "w") as f:
        f.write(ini_text(QTERMINAL_INI))
    t.env["QT_QPA_PLATFORM"] = "xcb"
    return ["qterminal", "-e", quote(*command)]


# Terminology ------------------------------------------------------------------


def terminology_argv(t, command):
    return ["terminology", "-T", t.title, "-g", "80x25+0+0", "-f", "%s/11" % FONT,
            "--no-wizard=true", "-e", quote(*command)]


# foot (Wayland) ----------------------------------------------------------------

FOOT_INI = """font={font}:size=11
[key-bindings]
pipe-visible=[sh -c "cat > {view}.tmp && mv {view}.tmp {view}"] {key}
"""


def foot_argv(t, command):
    conf = os.path.join(t.home, ".config", "foot")
    os.makedirs(conf)
    with open(os.path.join(conf, "foot.ini"), "w") as f:
        f.write(FOOT_INI.format(font=FONT, view=os.path.join(t.dir, "view"), key=VIEW_KEY))
    return ["foot", "--title", t.title, "--window-size-chars", "80x25"] + command


def foot_view(t):
    return file_view(t, os.path.join(t.dir, "view"), "foot's pipe-visible output")


XTERM_SETTINGS = [(r.split(":")[0].lstrip("*"), why) for r, why in XTERM_RESOURCES]

EMULATORS = {
    s.name: s
    for s in [
        Emulator("xterm", "xterm", "xterm", xterm_argv, [("+sb", "no scrollbar (the default too)")] +
             XTERM_SETTINGS, view=xterm_view),
        Emulator("urxvt", "rxvt-unicode", "rxvt-unicode", urxvt_argv, commands=["urxvt"], settings=
             [("+sb", "no scrollbar"),
              ("-pe -searchable-scrollback",
               "Alt-s reaches the program: the default perl extensions bind it to a scrollback search"),
              ("-perl-lib DIR -pe zorvikview",
               "a perl extension of the test's writes urxvt's screen rows to a file on %s" % VIEW_KEY)],
             view=urxvt_view),
        Emulator("st", "stterm", "st-256color", st_argv,
             [("-o FILE", "st logs its output to FILE and dumps its screen there on Shift-Print, "
               "the test's view of the screen")], view=st_view),
        Emulator("kitty", "kitty", "xterm-kitty", kitty_argv, key_protocol=True, settings=
             [("--config NONE", "no configuration file")] + KITTY_OPTIONS, view=kitty_view),
        Emulator("xfce4-terminal", "xfce4-terminal", "xterm-256color", xfce_argv,
             commands=["dbus-daemon", "xfce4-terminal", "xclip"], view=selection_view,
             view_name="its selection (xclip -o)", settings=
             [("--disable-server", "a process of its own, not a window of a running one"),
              ("dbus-daemon --session", "a D-Bus session bus of its own, ended with it"),
              ("NO_AT_BRIDGE=1 GTK_A11Y=none", "no accessibility bus left behind"),
              ("--hide-menubar --hide-scrollbar --hide-toolbar", "no menu bar, scrollbar or toolbar"),
              ("ShortcutsNoMenukey, ShortcutsNoMnemonics, ShortcutsNoHelpkey",
               "F10, Alt-letters and F1 reach the program instead of opening menus or help"),
              ("accels: " + ", ".join(XFCE_ACCELS) + " unbound",
               "F11, Ctrl-Page Up/Down and F1 reach the program")]),
        Emulator("mlterm", "mlterm", "xterm", mlterm_argv,
             [("--sb=false", "no scrollbar (on by default)"),
              ("--meta=esc", "Alt sends ESC before the key (by default it sets the 8th bit)"),
              ("~/.mlterm/key: UNUSED=" + ",".join(MLTERM_UNUSED),
               "Ctrl-F1 to Ctrl-F4 and Shift-F1 to Shift-F7 reach the program instead of opening "
               "windows and splitting the screen; Pause does not reset the terminal")],
             view=mlterm_view),
        Emulator("gnome-terminal", "gnome-terminal", "xterm-256color", gnome_argv,
             commands=["dbus-daemon", "gnome-terminal", "xclip"], settings=
             [("dbus-daemon --session", "a D-Bus session bus of its own, which starts "
               "gnome-terminal-server and ends it"),
              ("GSETTINGS_BACKEND=keyfile", "the settings below from a file of the test's"),
              ("NO_AT_BRIDGE=1 GTK_A11Y=none", "no accessibility bus left behind"),
              ("--geometry 80x25", "80x25")] +
             ini_settings(GNOME_KEYFILE, "keyfile") +
             [("gtk.css: unbind <shift>F10 on vte-terminal",
               "Shift-F10 reaches the program instead of opening the context menu")],
             view=selection_view, view_name="its selection (xclip -o)"),
        Emulator("konsole", "konsole", "xterm-256color", konsole_argv,
             commands=["konsole", "xclip"], window_by_pid=True, settings=
             [("--separate --nofork", "a process of its own, not a window of a running one"),
              ("--hide-menubar --hide-tabbar", "no menu bar or tab bar")] +
             ini_settings(KONSOLE_PROFILE, "profile") +
             [("konsoleui.rc and sessionui.rc of its own (version 999, so that they stand for "
               "konsole's): no menus or toolbars; no shortcut for " +
               ", ".join(n for n, _ in KONSOLE_UNBOUND),
               "no toolbar takes room; " + " and ".join(k for _, k in KONSOLE_UNBOUND) +
               " reach the program instead of making the window full-screen and entering "
               "What's This")],
             view=selection_view, view_name="its selection (xclip -o)"),
        Emulator("alacritty", "alacritty", "alacritty", alacritty_argv,
             commands=["alacritty", "xclip"], settings=
             [("--config-file /dev/null", "no configuration file")] + ALACRITTY_OPTIONS,
             view=selection_view, view_name="its selection (xclip -o)"),
        Emulator("qterminal", "qterminal", "xterm-256color", qterminal_argv,
             commands=["qterminal", "xclip"], window_by_pid=True,
             settings=ini_settings(QTERMINAL_INI, "qterminal.ini"),
             view=selection_view, view_name="its selection (xclip -o)"),
        Emulator("terminology", "terminology", "xterm", terminology_argv, rows=24, settings=
             [("-g 80x25 -f '%s/11'" % FONT, "80x25 and the font; under Xvfb its terminal "
               "keeps 80x24, the least it makes, whatever it is asked"),
              ("--no-wizard=true", "no first-run wizard taking every key")],
             screen_from_output="terminology draws nothing into its window under Xvfb and "
             "has no text view"),
        Emulator("foot", "foot", "foot", foot_argv, display="wayland", key_protocol=True,
             commands=["foot"], settings=
             [("sway, headless", "a Wayland compositor of its own without a screen "
               "(WLR_BACKENDS=headless, WLR_RENDERER=pixman), run as a user id of its own "
               "when the test runs as root (sway refuses root); every window floating"),
              ("wtype", "keys through the compositor's virtual keyboard; it has no Num Lock, "
               "so the keypad's digits and . are typed as their keysyms (KP_7)"),
              ("--window-size-chars 80x25", "80x25"),
              ("foot.ini: font=%s:size=11" % FONT, "the font"),
              ("foot.ini: [key-bindings] pipe-visible=... %s" % VIEW_KEY,
               "%s writes the visible screen to a file, the test's view" % VIEW_KEY)],
             view=foot_view, view_name="pipe-visible"),
        Emulator("screen", "screen", "xterm", screen_argv,
             [("inside xterm", "xterm as above")] +
             SCREENRC_LINES,
             view=screen_view, stop=screen_stop, inner="screen", commands=["xterm", "screen"]),
        Emulator("tmux", "tmux", "xterm", tmux_argv,
             [("inside xterm", "xterm as above")] +
             TMUX_CONF_LINES,
             view=tmux_view, stop=tmux_stop, inner="tmux", commands=["xterm", "tmux"]),
    ]
}

for _name, _view in (("xterm", "print-immediate"), ("kitty", "kitty @ get-text"),
                     ("urxvt", "perl extension: ROW_t"), ("st", "printscreen to its -o file"),
                     ("mlterm", "snapshot (OSC 5379)"),
                     ("screen", "hardcopy"), ("tmux", "capture-pane -p")):
    EMULATORS[_name].view_name = _view


