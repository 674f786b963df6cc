"""Drives the real Bolvex game under private X servers and reads its screen
and its sound back, for the window tests, the Wine tests, the package test,
the benchmark and the screenshot script.

One module per role; a test imports the ones it uses:

- paths: what the build made, as the build's environment names it
- processes: starting tools on a display, stopping what was started
- pixels: one screenshot (Shot) and how colours compare on the screen
- xserver: a private Xvfb, the Xlib connection to it, screenshots, its
  windows and which one holds the keyboard focus
- pictures: picture files as the game shows them
- screens: what the game draws: colours, text lines, menus, match frames
- navigate: which screen the game shows, and the way back to the main menu
- audio: the captured sound and its loudness
- runs: a run folder and a run of the game, ended in time by a watchdog
- player: keys pressed as a player does, and the ways through the menus
- pads: gamepads faked for the game's joystick driver, moved and pressed
- relay: a bad link between a network game's two sides
- environment: where the build's files are, read from the build folder
- testcase: the test base, one private X server per test class, and the
  bases of the network tests built on it (network, internet_case,
  meeting_case, staying)
- run: runs a test file as CTest does, also by hand; find_tests: the test
  methods CMake registers

The package's folder (tests) goes on PYTHONPATH (harness/run.py puts it
there). What the build made (BOLVEX_GAME, the built executable;
BOLVEX_RUN_DIR, the folder the asset generator filled; BOLVEX_ASSET_LIST, the
list of its files; BOLVEX_PLAIN_PICTURE, BOLVEX_TEXT_ROW, BOLVEX_SILENT_PEER,
BOLVEX_FAKE_PADS and the probes, the test tools; BOLVEX_ASSETGEN, the asset
generator; BOLVEX_MEET, the meeting server) is named in the build folder's
test_environment.txt, which tests/CMakeLists.txt writes and which is read
here, on import; a variable set in the environment wins.
"""

from harness import environment

environment.load()
