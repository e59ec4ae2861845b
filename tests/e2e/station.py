"""The far station of an end-to-end contact: its text coded as a terminal unit would hand
it over (Baudot codes as bytes 0-31, or ASCII bytes), sent at the pace of the line's
character time, in the background so that the operator can type while it arrives."""

import threading
import time

LETTERS = {"E": 1, "\n": 2, "A": 3, " ": 4, "S": 5, "I": 6, "U": 7, "\r": 8, "D": 9, "R": 10,
           "J": 11, "N": 12, "F": 13, "C": 14, "K": 15, "T": 16, "Z": 17, "L": 18, "W": 19,
           "H": 20, "Y": 21, "P": 22, "Q": 23, "O": 24, "B": 25, "G": 26, "M": 28, "X": 29,
           "V": 30}
FIGURES = {"3": 1, "-": 3, "8": 6, "7": 7, "$": 9, "4": 10, "'": 11, ",": 12, "!": 13, ":": 14,
           "(": 15, "5": 16, '"': 17, ")": 18, "2": 19, "#": 20, "6": 21, "0": 22, "1": 23,
           "9": 24, "?": 25, "&": 26, ".": 28, "/": 29, ";": 30}
FIGS, LTRS = 27, 31

# Seconds per character: start bit, data bits, stop bits at the line's rate.
BAUDOT_60WPM = 7.5 / 45.44  # about 165 ms
ASCII_300 = 10 / 300        # mark parity, 7 data bits, 1 stop bit
ASCII_1200 = 10 / 1200      # 8 data bits, no parity, 1 stop bit


def baudot(text, figures=False):
    """The codes a sending station puts out for the text from the given shift. Like a
    receiver with unshift on space, it takes a space or LF as a return to letters."""
    codes = []
    for c in text:
        if c in FIGURES and not figures:
            codes.append(FIGS)
            figures = True
        elif c in LETTERS and c not in " \r\n" and figures:
            codes.append(LTRS)
            figures = False
        codes.append(FIGURES[c] if c in FIGURES else LETTERS[c])
        if c in " \n":
            figures = False
    return bytes(codes)


def sent_baudot(text, figures=False):
    """What zep itself puts on the line for a text: CR as LF, CR, LTRS; a space is a
    letters character; a character without a Baudot form (LF among them) is dropped.
    Returns (codes, figures after it)."""
    codes = []
    for c in text.upper():
        if c == "\r":
            codes += [2, 8, LTRS]
            figures = False
        elif c in FIGURES:
            if not figures:
                codes.append(FIGS)
                figures = True
            codes.append(FIGURES[c])
        elif c in LETTERS and c != "\n":
            if figures:
                codes.append(LTRS)
                figures = False
            codes.append(LETTERS[c])
    return bytes(codes), figures


class Station:
    def __init__(self, zep):
        self.zep = zep
        self.thread = None

    def send(self, data, pace):
        """Starts sending the bytes one every `pace` seconds; `wait` waits for the end."""
        self.wait()

        def run():
            start = time.monotonic()
            for i, byte in enumerate(data):
                delay = start + i * pace - time.monotonic()
                if delay > 0:
                    time.sleep(delay)
                self.zep.line_send(bytes([byte]))
        self.thread = threading.Thread(target=run, daemon=True)
        self.thread.start()

    def wait(self):
        if self.thread:
            self.thread.join()
            self.thread = None
