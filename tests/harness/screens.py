"""What the game draws: its colours, where its text lines go, its menus,
the match frame on the table, the lives message and the result screen; and
what keeps a screenshot from being one of them."""

from PIL import ImageChops

from harness.pictures import sample_points, screen_image
from harness.pixels import DEFAULT_TOL, close, through_16bpp

# The game's screen; the X server's is the same, so a screenshot maps pixel for pixel.
SCREEN_W = 640
SCREEN_H = 480

# Colours the game draws, as it asks Allegro for them.
BLACK = (0, 0, 0)
MENU_GREEN = (0, 200, 0)
MENU_RED = (200, 0, 0)
HEADING_RED = (220, 0, 0)
LIVES_GREEN = (0, 255, 0)
MESSAGE_BLUE = (0, 0, 200)

FONT_H = 8  # Allegro's built-in font is 8x8
FONT_W = 8
FIRST_LINE_Y = 180
LINE_SPACING = 15
CENTRE_X = 320

TABLE_POS = (8, 33)
PADDLE_W = 20
PADDLE_XS = (20, 600)
# A paddle's top row at the top of the table and at the bottom.
HIGHEST_PADDLE_TOP = 36
LOWEST_PADDLE_TOP = 365


def line_y(line):
    return FIRST_LINE_Y + LINE_SPACING * line


def text_left(text, centre=CENTRE_X):
    """Left edge of a line drawn centred the way Allegro centres text."""
    return centre - FONT_W * len(text) // 2


MAIN_MENU = ("New Game (1 Player)", "New Game (2 Players)", "New Game (0 Players)",
             "Network Game", "Credits", "Help", "Exit")
NETWORK_MENU = ("Host a Game", "Join a Game")
DIFFICULTY_MENU = ("Easy", "Medium", "Hard", "Impossible")
TITLE = "Bolvex v1.0"
TITLE_BOX = (10, 20, 10 + FONT_W * len(TITLE), 20 + FONT_H)
LEFT_LIVES_PREFIX = "Left Paddle Lives Left: "
RIGHT_LIVES_PREFIX = "Right Paddle Lives Left: "
LIVES_LINES_X = 2
LIVES_LINE_YS = (10, 20)
RESULT_LINES = [(line_y(0), MENU_GREEN), (line_y(1), MENU_GREEN)]


def band(y):
    return (0, y, SCREEN_W, y + FONT_H)


def text_problems(shot, lines, extra_boxes=(), tol=DEFAULT_TOL):
    """What differs from a black screen carrying only the given centred lines.

    lines: (top row, colour the game asks for). extra_boxes may hold anything.
    """
    problems = []
    boxes = list(extra_boxes)
    for y, colour in lines:
        want = through_16bpp(colour)
        inked = shot.count(want, 0, y, SCREEN_W, y + FONT_H, tol)
        black = shot.count(BLACK, 0, y, SCREEN_W, y + FONT_H, tol)
        if inked == 0:
            problems.append("no %s text in rows %d..%d" % (colour, y, y + FONT_H - 1))
        elif inked + black != SCREEN_W * FONT_H:
            problems.append("rows %d..%d hold colours other than %s and black: %s" % (
                y, y + FONT_H - 1, colour,
                sorted(shot.colours(0, y, SCREEN_W, y + FONT_H).items(),
                       key=lambda kv: -kv[1])[:4]))
        else:
            lo, hi = shot.extent(want, 0, y, SCREEN_W, y + FONT_H, tol)
            if abs((lo + hi + 1) / 2 - CENTRE_X) > FONT_W:
                problems.append("rows %d..%d: text spans x %d..%d, not centred on %d"
                                % (y, y + FONT_H - 1, lo, hi, CENTRE_X))
        boxes.append(band(y))
    strays = shot.stray_pixels([BLACK], boxes, tol)
    if strays:
        problems.append("non-black pixels away from the text, e.g. %s" % strays[:4])
    return problems


def menu_selection(shot, items, with_title):
    """Index of the red item when the screen is exactly this menu, else None."""
    selected = []
    for i in range(len(items)):
        y = line_y(i)
        if shot.count(through_16bpp(MENU_RED), 0, y, SCREEN_W, y + FONT_H):
            selected.append(i)
    if len(selected) != 1:
        return None
    lines = [(line_y(i), MENU_RED if i == selected[0] else MENU_GREEN) for i in range(len(items))]
    extra = [TITLE_BOX] if with_title else []
    if text_problems(shot, lines, extra):
        return None
    return selected[0]


def menu_problems(shot, items, with_title, selected):
    lines = [(line_y(i), MENU_RED if i == selected else MENU_GREEN) for i in range(len(items))]
    return text_problems(shot, lines, [TITLE_BOX] if with_title else [])


def title_colours(shot):
    """Non-black colours of the main menu's title."""
    x0, y0, x1, y1 = TITLE_BOX
    return {c for c in shot.colours(x0, y0, x1, y1) if not close(c, BLACK)}


def digit_cell_x(text, digit_index, centre=CENTRE_X):
    """Left edge of character digit_index of a centred line."""
    return text_left(text, centre) + FONT_W * digit_index


def read_glyph(shot, glyphs, x, y, colour):
    """Which of the known glyphs (value -> bits) the cell at (x, y) shows."""
    cell = shot.glyph(x, y, through_16bpp(colour))
    for value, bits in glyphs.items():
        if bits == cell:
            return value
    return None


def menu_digit_glyphs(shot, selected=0):
    """Glyphs of 1 and 2 as the game draws them in its main menu items."""
    glyphs = {}
    for item, digit in ((0, "1"), (1, "2")):
        text = MAIN_MENU[item]
        colour = MENU_RED if item == selected else MENU_GREEN
        glyphs[int(digit)] = shot.glyph(digit_cell_x(text, text.index(digit)), line_y(item),
                                        through_16bpp(colour))
    return glyphs


def lives_digit_cells():
    """Where the digits of the two lives lines of a match frame are."""
    return ((LIVES_LINES_X + FONT_W * len(LEFT_LIVES_PREFIX), LIVES_LINE_YS[0]),
            (LIVES_LINES_X + FONT_W * len(RIGHT_LIVES_PREFIX), LIVES_LINE_YS[1]))


def read_frame_lives(shot, glyphs):
    return tuple(read_glyph(shot, glyphs, x, y, LIVES_GREEN) for x, y in lives_digit_cells())


class TableView:
    """The table picture as the screen should show it, for frame checks."""

    def __init__(self, picture, points=500):
        self.picture = picture
        self.expected = screen_image(picture)
        self._expected = self.expected.load()
        self.box = (TABLE_POS[0], TABLE_POS[1],
                    TABLE_POS[0] + picture.width, TABLE_POS[1] + picture.height)
        # Paddle columns and the ball's path are covered in frames; the checks
        # that want bare table leave the paddle columns out.
        self.paddle_cols = [range(px - TABLE_POS[0], px - TABLE_POS[0] + PADDLE_W)
                            for px in PADDLE_XS]
        self.points = [(x, y) for (x, y) in sample_points(picture.width, picture.height, points)
                       if not any(x in cols for cols in self.paddle_cols)]

    def screen_colour(self, x, y):
        return self._expected[x, y]

    def differs(self, shot, x, y):
        """Whether the screen pixel at picture point (x, y) is not bare table."""
        return not close(self.screen_colour(x, y), shot.pixel(TABLE_POS[0] + x, TABLE_POS[1] + y))

    def mismatched_points(self, shot):
        return [(x, y) for (x, y) in self.points if self.differs(shot, x, y)]

    def covered(self, shot, tol=DEFAULT_TOL):
        """A 0/1 image over the table: 1 where the screen is not bare table."""
        diff = ImageChops.difference(shot.image.crop(self.box), self.expected)
        covered = None
        for band in diff.split():
            off = band.point([1 if v > tol else 0 for v in range(256)])
            covered = off if covered is None else ImageChops.lighter(covered, off)
        return covered

    def paddle_top(self, shot, side):
        """Top row (screen) of what covers a paddle column strip, or None."""
        cols = self.paddle_cols[side]
        strip = self.covered(shot).crop((cols[0], 0, cols[-1] + 1, self.picture.height)).tobytes()
        for y in range(self.picture.height):
            # Three pixels: a rounded paddle's first row is narrower than the strip.
            if strip.count(1, y * PADDLE_W, (y + 1) * PADDLE_W) >= 3:
                return TABLE_POS[1] + y
        return None

    def paddle_tops(self, shot):
        """The two paddles' top rows in a frame of play, or None when the
        shot is none (a lives message, another screen) or the ball is by a
        paddle's strip, where it could pass for the paddle."""
        if match_frame_problems(shot, self) or lives_message_shown(shot):
            return None
        ball = self.ball_box(shot)
        inner = (PADDLE_XS[0] + PADDLE_W, PADDLE_XS[1] - 1)
        if ball and (ball[0] <= inner[0] + 1 or ball[2] >= inner[1] - 1):
            return None
        return tuple(self.paddle_top(shot, side) for side in (0, 1))

    def ball_box(self, shot):
        """Bounding box (screen, inclusive) of what covers the table between
        the paddle strips, or None."""
        lo = self.paddle_cols[0][-1] + 1
        hi = self.paddle_cols[1][0]
        found = self.covered(shot).crop((lo, 0, hi, self.picture.height)).getbbox()
        if found is None:
            return None
        x0, y0, x1, y1 = found
        return (TABLE_POS[0] + lo + x0, TABLE_POS[1] + y0,
                TABLE_POS[0] + lo + x1 - 1, TABLE_POS[1] + y1 - 1)


def match_frame_problems(shot, table, max_covered=4):
    """What keeps the screen from being a match frame on the table."""
    problems = []
    wrong = table.mismatched_points(shot)
    if len(wrong) > max_covered:  # the ball may hide a few sampled points
        problems.append("%d of %d sampled table pixels differ from table.bmp, e.g. %s" % (
            len(wrong), len(table.points), [(p, table.screen_colour(*p),
                                             shot.pixel(TABLE_POS[0] + p[0], TABLE_POS[1] + p[1]))
                                            for p in wrong[:3]]))
    green = through_16bpp(LIVES_GREEN)
    for y in LIVES_LINE_YS:
        if not shot.count(green, 0, y, SCREEN_W // 2, y + FONT_H):
            problems.append("no lives line in rows %d..%d" % (y, y + FONT_H - 1))
    return problems


def lives_message_shown(shot):
    """Blue text in the three message rows and nowhere else."""
    blue = through_16bpp(MESSAGE_BLUE)
    rows = shot.rows_with(blue)
    wanted = [set(range(line_y(i), line_y(i) + FONT_H)) for i in range(3)]
    return all(rows & w for w in wanted) and rows <= set().union(*wanted)


def result_shown(shot):
    """Two green lines on black, as a result screen shows (the credits look
    the same at this level; navigate.two_line_screen tells them apart)."""
    return not text_problems(shot, RESULT_LINES)


def network_result_shown(shot):
    """A network match's result: the two lines, and under them the note of
    which paddle was the player's."""
    return not text_problems(shot, RESULT_LINES + [(line_y(3), MENU_GREEN)])
