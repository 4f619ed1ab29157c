"""A display and a Wine prefix for the suites and the benchmark that run
KARAWAKU.EXE: an Xvfb of their own on a free display, the environment with
code page 932, the font replacements and Managed=N. Test side of the seam.
"""
import os
import subprocess


def start_xvfb():
    """Starts Xvfb on a free display; returns the process and the display number.
    Xvfb chooses the display itself (-displayfd), so that suites started side
    by side never take the same one."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, pass_fds=(write_end,))
    os.close(write_end)
    with os.fdopen(read_end) as chosen:
        number = chosen.readline().strip()  # written once the display accepts clients
    if not number.isdigit():
        xvfb.kill()
        raise RuntimeError("Xvfb did not start")
    return xvfb, int(number)


def wine_environment(display, prefix):
    env = dict(os.environ, DISPLAY=f":{display}", WINEPREFIX=prefix, WINEDEBUG="-all",
               WINEARCH="win32", LANG="ja_JP.UTF-8", LC_ALL="ja_JP.UTF-8")
    env.pop("WINEDLLOVERRIDES", None)
    return env


# The Japanese system fonts, which Wine does not have: "ＭＳ ゴシック" (the
# panel) drawn with IPAGothic Panel, which scripts/make-panel-font writes
# into the prefix: IPAGothic's 6 x 12 cell for ".", with a "_" that shows
# inside the cell; "MS UI Gothic" (Wine's own dialogs and edit fields) with
# VL PGothic, since IPAGothic puts "_" below the line there too. The same
# set-up as scripts/run's.
FONT_REPLACEMENTS = (("ＭＳ ゴシック", "IPAGothic Panel"), ("MS UI Gothic", "VL PGothic"))
MAKE_PANEL_FONT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "make-panel-font")


def configure_prefix(env):
    """Creates the prefix: the Japanese fonts replaced, no wait at dialog closes."""
    subprocess.run(["wineboot", "-i"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    fonts = os.path.join(env["WINEPREFIX"], "drive_c", "windows", "Fonts")
    os.makedirs(fonts, exist_ok=True)
    subprocess.run([MAKE_PANEL_FONT, os.path.join(fonts, "ipagpanel.ttf")], check=True)
    settings = [("HKCU\\Software\\Wine\\Fonts\\Replacements", name, font) for name, font in FONT_REPLACEMENTS]
    settings += [("HKCU\\Software\\Wine\\X11 Driver", "Managed", "N")]
    for key, name, value in settings:
        subprocess.run(["wine", "reg", "add", key, "/v", name, "/t", "REG_SZ", "/d", value, "/f"],
                       env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)


def stop(xvfb, env):
    """Ends this prefix's wineserver and the Xvfb, both started here."""
    if xvfb is None:
        return
    subprocess.run(["wineserver", "-k"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    xvfb.terminate()
    try:
        xvfb.wait(5)
    except subprocess.TimeoutExpired:
        xvfb.kill()
