// The Baudot tables, laid out as a code chart, and the shift rules over the caller's shift state.
#include "line/baudot.h"

#include "base/chars.h"

namespace {

constexpr std::uint8_t F = figuresClass;  // F + code: sent as FIGS, code

}  // namespace

// clang-format off
const std::array<std::array<std::string_view, 2>, 32> baudotToAscii = {{
    //  code  bits       letters  figures
    /*  0  00000 */ {{ "",      ""     }},
    /*  1  00001 */ {{ "E",     "3"    }},
    /*  2  00010 */ {{ "\n",    "\n"   }},
    /*  3  00011 */ {{ "A",     "-"    }},
    /*  4  00100 */ {{ " ",     " "    }},
    /*  5  00101 */ {{ "S",     "\a"   }},
    /*  6  00110 */ {{ "I",     "8"    }},
    /*  7  00111 */ {{ "U",     "7"    }},
    /*  8  01000 */ {{ "\r",    "\r"   }},
    /*  9  01001 */ {{ "D",     "$"    }},
    /* 10  01010 */ {{ "R",     "4"    }},
    /* 11  01011 */ {{ "J",     "'"    }},
    /* 12  01100 */ {{ "N",     ","    }},
    /* 13  01101 */ {{ "F",     "!"    }},
    /* 14  01110 */ {{ "C",     ":"    }},
    /* 15  01111 */ {{ "K",     "("    }},
    /* 16  10000 */ {{ "T",     "5"    }},
    /* 17  10001 */ {{ "Z",     "\""   }},
    /* 18  10010 */ {{ "L",     ")"    }},
    /* 19  10011 */ {{ "W",     "2"    }},
    /* 20  10100 */ {{ "H",     "#"    }},
    /* 21  10101 */ {{ "Y",     "6"    }},
    /* 22  10110 */ {{ "P",     "0"    }},
    /* 23  10111 */ {{ "Q",     "1"    }},
    /* 24  11000 */ {{ "O",     "9"    }},
    /* 25  11001 */ {{ "B",     "?"    }},
    /* 26  11010 */ {{ "G",     "&"    }},
    /* 27  11011 */ {{ "f",     "f"    }},  // FIGS: consumed before the lookup
    /* 28  11100 */ {{ "M",     "."    }},
    /* 29  11101 */ {{ "X",     "/"    }},
    /* 30  11110 */ {{ "V",     ";"    }},
    /* 31  11111 */ {{ "~",     "~"    }},  // LTRS: consumed before the lookup
}};

const std::array<std::uint8_t, 129> asciiToBaudot = {
    //         NUL   SOH   STX   ETX   EOT   ENQ   ACK   BEL
    /* 0x00 */   0,    0,    0,    0,    0,    0,    0,  F+5,
    //          BS    HT    LF    VT    FF    CR    SO    SI
    /* 0x08 */   0,    0,    0,    0,    0,    8,    0,    0,
    //         DLE   DC1   DC2   DC3   DC4   NAK   SYN   ETB
    /* 0x10 */   0,    0,    0,    0,    0,    0,    0,    0,
    //         CAN    EM   SUB   ESC    FS    GS    RS    US
    /* 0x18 */   0,    0,    0,    0,    0,    0,    0,    0,
    //       space     !     "     #     $     %     &     '
    /* 0x20 */   4, F+13, F+17, F+20,  F+9,    0, F+26, F+11,
    //           (     )     *     +     ,     -     .     /
    /* 0x28 */ F+15, F+18,   0,    0, F+12,  F+3, F+28, F+29,
    //           0     1     2     3     4     5     6     7
    /* 0x30 */ F+22, F+23, F+19,  F+1, F+10, F+16, F+21,  F+7,
    //           8     9     :     ;     <     =     >     ?
    /* 0x38 */  F+6, F+24, F+14, F+30,   0,    0,    0, F+25,
    //           @     A     B     C     D     E     F     G
    /* 0x40 */   0,    3,   25,   14,    9,    1,   13,   26,
    //           H     I     J     K     L     M     N     O
    /* 0x48 */  20,    6,   11,   15,   18,   28,   12,   24,
    //           P     Q     R     S     T     U     V     W
    /* 0x50 */  22,   23,   10,    5,   16,    7,   30,   19,
    //           X     Y     Z     [     \     ]     ^     _
    /* 0x58 */  29,   21,   17,    0,  F+5,    0,    0,    0,
    //           `     a     b     c     d     e     f     g
    /* 0x60 */   0,    3,   25,   14,    9,    1,   13,   26,
    //           h     i     j     k     l     m     n     o
    /* 0x68 */  20,    6,   11,   15,   18,   28,   12,   24,
    //           p     q     r     s     t     u     v     w
    /* 0x70 */  22,   23,   10,    5,   16,    7,   30,   19,
    //           x     y     z     {     |     }     ~   DEL
    /* 0x78 */  29,   21,   17,    0,    0,    0,    0, LTRS,
    /* 0x80 */   0,
};
// clang-format on

std::string decodeBaudot(std::uint8_t code, std::int16_t& rxFigures, bool unshiftOnSpace) {
    if (code > 31) return {};
    if (code == LTRS) {
        rxFigures = lettersColumn;
        return {};
    }
    if (code == FIGS) {
        rxFigures = figuresColumn;
        return {};
    }
    const std::string_view text = baudotToAscii[code][rxFigures];
    if (unshiftOnSpace && (text == " " || text == "\n")) rxFigures = lettersColumn;
    return std::string{text};
}

std::vector<std::uint8_t> encodeBaudot(std::uint8_t ch, bool& txFigures) {
    if (ch == CR) {
        txFigures = false;
        return {2, 8, LTRS};
    }
    if (ch > 127) return {};
    const std::uint8_t v = asciiToBaudot[ch];
    if (v == 0) return {};
    std::vector<std::uint8_t> codes;
    if (v >= figuresClass) {
        if (!txFigures) {
            codes.push_back(FIGS);
            txFigures = true;
        }
        codes.push_back(static_cast<std::uint8_t>(v - figuresClass));
    } else {
        if (txFigures) {
            txFigures = false;
            codes.push_back(LTRS);
        }
        codes.push_back(v);
    }
    return codes;
}
