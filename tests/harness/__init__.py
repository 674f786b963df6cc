"""Drives the real Bolvex game under private X servers and reads its screen
and its sound back, for the window tests, the Wine tests, the package test,
the benchmark and the screenshot script.

One module per role; a test imports the ones it uses:

- paths: what the build made, as the environment names it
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
- testcase: the test base, one private X server per test class
- relay: a bad link between a network game's two sides

The package's folder (tests) goes on PYTHONPATH. Environment: BOLVEX_GAME
(the built executable), BOLVEX_RUN_DIR (the folder the asset generator
filled), BOLVEX_ASSET_LIST (the list of its files), BOLVEX_PLAIN_PICTURE (the
test tool that writes a picture as the game reads it), BOLVEX_TEXT_ROW (the one
that draws a line of text as the game does), BOLVEX_SILENT_PEER (an ENet peer
that never greets), BOLVEX_FAKE_PADS (the library that fakes gamepads) and
BOLVEX_ASSETGEN (the asset generator, which writes the
welcome picture as drawn); tests/CMakeLists.txt sets them all.
"""
