"""The lives message over the table: every line readable, read from the real
screen. After a miss the game writes its three lines in dark blue straight
over the last frame; each pixel of the table under the lines' boxes must
stand at a contrast ratio of at least 4.5:1 to the text, as the player sees
both in the 16-bit mode."""

import unittest

from harness import pixels, screens
from harness.testcase import GameTestCase

TEXT_CONTRAST = 4.5
# Nobody at the keys: a rally against still paddles ends within 40 s.
LIVES_TIMEOUT = 40.0


def luminance(rgb):
    """Relative luminance of an sRGB colour."""
    def linear(v):
        s = v / 255.0
        return s / 12.92 if s <= 0.04045 else ((s + 0.055) / 1.055) ** 2.4
    r, g, b = (linear(v) for v in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    la, lb = luminance(a), luminance(b)
    return (max(la, lb) + 0.05) / (min(la, lb) + 0.05)


def message_boxes(shot):
    """The box of each message line: its rows and the columns its text spans."""
    blue = pixels.through_16bpp(screens.MESSAGE_BLUE)
    boxes = []
    for line in range(3):
        y = screens.line_y(line)
        lo, hi = shot.extent(blue, 0, y, screens.SCREEN_W, y + screens.FONT_H)
        boxes.append((lo, y, hi + 1, y + screens.FONT_H))
    return boxes


def lowest_contrast(shot, boxes):
    """(ratio, text colour, background colour, where) for the weakest pixel
    pair: the text's own colour against each other pixel under the boxes."""
    blue = pixels.through_16bpp(screens.MESSAGE_BLUE)
    worst = None
    for (x0, y0, x1, y1) in boxes:
        text = [c for c in shot.colours(x0, y0, x1, y1) if pixels.close(c, blue)]
        for y in range(y0, y1):
            for x in range(x0, x1):
                under = shot.pixel(x, y)
                if pixels.close(under, blue):
                    continue
                for colour in text:
                    ratio = contrast(colour, under)
                    if worst is None or ratio < worst[0]:
                        worst = (ratio, colour, under, (x, y))
    return worst


class ReadableMessage(GameTestCase):

    def test_every_line_stands_out_from_the_table(self):
        game = self.start_game(hard_timeout=90)
        self.to_main_menu(game)
        # Nobody at the keys.
        self.start_match(game, screens.MAIN_MENU.index("New Game (2 Players)"))
        shot = self.wait_for_screen(screens.lives_message_shown, "a lives message",
                                    timeout=LIVES_TIMEOUT, game=game)
        boxes = message_boxes(shot)
        # The boxes lie on the table, not on the black around it.
        for box in boxes:
            x0, y0, x1, y1 = box
            self.check_screen(shot.count(screens.BLACK, x0, y0, x1, y1) == 0,
                              "black under the message box %s" % (box,), shot)
        ratio, text, under, where = lowest_contrast(shot, boxes)
        print("\nlowest contrast under the lives message: %.2f:1 (text %s on %s at %s)"
              % (ratio, text, under, where))
        self.check_screen(ratio >= TEXT_CONTRAST,
                          "the message's %s on the table's %s at %s stands at %.2f:1, under %.1f:1"
                          % (text, under, where, ratio, TEXT_CONTRAST), shot)
        self.hold("Return", 0.15)
        self.hold("Escape", 0.25)
        self.wait_for_menu(screens.MAIN_MENU, True, 0, game, "the main menu after ESC")


if __name__ == "__main__":
    unittest.main()
