"""The title screen as a caller's terminal shows it: both logo words must
read, their rows lined up column by column, in the ANSI and the plain form."""

import pyte

from lumodoor import PROMPT, Door, Tree

# Box-drawing glyphs and the strokes that leave each one up or down.
UP = set("│┤└┴├┘")
DOWN = set("│┤┐┬├┌")
BOX = UP | DOWN | set("─")
FIRST_TAGLINE = "Tape Restore Door"


def title_screen(root, ansi):
    """The caller's screen after the title, before the main menu clears it."""
    tree = Tree(root, ansi=ansi)
    door = Door(tree)
    try:
        door.expect_caller(PROMPT, timeout=15)
        data = door.caller_bytes().decode("cp437")
    finally:
        door.close()
    clear = "\x1b[2J" if ansi else "\x0c"
    title = next(part for part in data.split(clear) if FIRST_TAGLINE in part)
    screen = pyte.Screen(80, 25)
    pyte.Stream(screen).feed(title)
    return screen.display


def logo_words(rows):
    """The logo's two words, three rows and four, each a map of screen row to
    the columns of its glyphs."""
    glyph_rows = {}
    for number, text in enumerate(rows):
        cells = {col: ch for col, ch in enumerate(text) if ch in BOX}
        if cells:
            glyph_rows[number] = cells
    numbers = sorted(glyph_rows)
    return [{n: glyph_rows[n] for n in part} for part in (numbers[:3], numbers[3:])]


def broken_strokes(word):
    """Every stroke that leaves a glyph up or down and meets no stroke in the
    row beside it: where rows have slid against each other."""
    broken = []
    numbers = sorted(word)
    for above, below in zip(numbers, numbers[1:]):
        for col in set(word[above]) | set(word[below]):
            top, bottom = word[above].get(col, " "), word[below].get(col, " ")
            if (top in DOWN) != (bottom in UP):
                broken.append((above, col, top + bottom))
    return broken


def shape(word):
    """The word's glyphs by row within the word and screen column."""
    first = min(word)
    return {(number - first, col): ch for number, cells in word.items() for col, ch in cells.items()}


def test_both_logo_words_line_up_in_either_form(tmp_path):
    screens = {ansi: title_screen(tmp_path / ("ansi" if ansi else "plain"), ansi)
               for ansi in (True, False)}
    words = {}
    for ansi, rows in screens.items():
        found = logo_words(rows)
        picture = "\n".join(rows)
        assert [len(w) for w in found] == [3, 4], picture
        for word in found:
            assert broken_strokes(word) == [], picture
        words[ansi] = found
    # The plain form draws the same letters in the same columns.
    for ansi_word, plain_word in zip(words[True], words[False]):
        assert shape(ansi_word) == shape(plain_word)
