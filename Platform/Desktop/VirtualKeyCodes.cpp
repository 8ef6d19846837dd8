/*
 * One constant table ties each virtual key code to a keysym, to one or two Qt key numbers and to a
 * label, and both lookups scan it from the top. One goes from code to keysym, the other from Qt
 * key to code and label, so a new key needs just one row to work in both directions. Nothing here
 * changes at run time, and a key without a row gives an empty optional.
 */
#include "Platform/Desktop/VirtualKeyCodes.h"

#include <Qt>

namespace velquin {

namespace {

// Codes follow key positions, not the alphabet or the digits: 22 is the 6 key and 23 the 5 key.
// They have gaps too, so a code can't serve as an index into the table.
struct KeyRow {
    std::uint16_t code;
    std::uint32_t keysym;
    // Qt numbers a letter by its capital whether or not Shift is held, so Key_A (0x41) stands
    // beside the keysym 'a' (0x61) and letters need no second Qt key.
    int qtKey;
    // The Qt key the same key gives with Shift on the US layout, 0 when none differs.
    int shiftedQtKey;
    // Never null, because a std::string is built from it; keys without such text hold "".
    const char *characters;
};

// Letters and digits type their own character; keysyms of Latin-1 keys are their code points.
constexpr KeyRow rows[] = {
    {0, 'a', Qt::Key_A, 0, "a"},
    {1, 's', Qt::Key_S, 0, "s"},
    {2, 'd', Qt::Key_D, 0, "d"},
    {3, 'f', Qt::Key_F, 0, "f"},
    {4, 'h', Qt::Key_H, 0, "h"},
    {5, 'g', Qt::Key_G, 0, "g"},
    {6, 'z', Qt::Key_Z, 0, "z"},
    {7, 'x', Qt::Key_X, 0, "x"},
    {8, 'c', Qt::Key_C, 0, "c"},
    {9, 'v', Qt::Key_V, 0, "v"},
    {11, 'b', Qt::Key_B, 0, "b"},
    {12, 'q', Qt::Key_Q, 0, "q"},
    {13, 'w', Qt::Key_W, 0, "w"},
    {14, 'e', Qt::Key_E, 0, "e"},
    {15, 'r', Qt::Key_R, 0, "r"},
    {16, 'y', Qt::Key_Y, 0, "y"},
    {17, 't', Qt::Key_T, 0, "t"},
    {18, '1', Qt::Key_1, Qt::Key_Exclam, "1"},
    {19, '2', Qt::Key_2, Qt::Key_At, "2"},
    {20, '3', Qt::Key_3, Qt::Key_NumberSign, "3"},
    {21, '4', Qt::Key_4, Qt::Key_Dollar, "4"},
    {22, '6', Qt::Key_6, Qt::Key_AsciiCircum, "6"},
    {23, '5', Qt::Key_5, Qt::Key_Percent, "5"},
    {24, '=', Qt::Key_Equal, Qt::Key_Plus, "="},
    {25, '9', Qt::Key_9, Qt::Key_ParenLeft, "9"},
    {26, '7', Qt::Key_7, Qt::Key_Ampersand, "7"},
    {27, '-', Qt::Key_Minus, Qt::Key_Underscore, "-"},
    {28, '8', Qt::Key_8, Qt::Key_Asterisk, "8"},
    {29, '0', Qt::Key_0, Qt::Key_ParenRight, "0"},
    {30, ']', Qt::Key_BracketRight, Qt::Key_BraceRight, "]"},
    {31, 'o', Qt::Key_O, 0, "o"},
    {32, 'u', Qt::Key_U, 0, "u"},
    {33, '[', Qt::Key_BracketLeft, Qt::Key_BraceLeft, "["},
    {34, 'i', Qt::Key_I, 0, "i"},
    {35, 'p', Qt::Key_P, 0, "p"},
    {36, 0xff0d, Qt::Key_Return, Qt::Key_Enter, ""},
    {37, 'l', Qt::Key_L, 0, "l"},
    {38, 'j', Qt::Key_J, 0, "j"},
    {39, '\'', Qt::Key_Apostrophe, Qt::Key_QuoteDbl, "'"},
    {40, 'k', Qt::Key_K, 0, "k"},
    {41, ';', Qt::Key_Semicolon, Qt::Key_Colon, ";"},
    {42, '\\', Qt::Key_Backslash, Qt::Key_Bar, "\\"},
    {43, ',', Qt::Key_Comma, Qt::Key_Less, ","},
    {44, '/', Qt::Key_Slash, Qt::Key_Question, "/"},
    {45, 'n', Qt::Key_N, 0, "n"},
    {46, 'm', Qt::Key_M, 0, "m"},
    {47, '.', Qt::Key_Period, Qt::Key_Greater, "."},
    {48, 0xff09, Qt::Key_Tab, Qt::Key_Backtab, ""},
    {49, ' ', Qt::Key_Space, 0, ""},
    {50, '`', Qt::Key_QuoteLeft, Qt::Key_AsciiTilde, "`"},
    {51, 0xff08, Qt::Key_Backspace, 0, ""},
    {53, 0xff1b, Qt::Key_Escape, 0, ""},
    {96, 0xffc2, Qt::Key_F5, 0, "F5"},
    {97, 0xffc3, Qt::Key_F6, 0, "F6"},
    {98, 0xffc4, Qt::Key_F7, 0, "F7"},
    {99, 0xffc0, Qt::Key_F3, 0, "F3"},
    {100, 0xffc5, Qt::Key_F8, 0, "F8"},
    {101, 0xffc6, Qt::Key_F9, 0, "F9"},
    {103, 0xffc8, Qt::Key_F11, 0, "F11"},
    {109, 0xffc7, Qt::Key_F10, 0, "F10"},
    {111, 0xffc9, Qt::Key_F12, 0, "F12"},
    {115, 0xff50, Qt::Key_Home, 0, "Home"},
    {116, 0xff55, Qt::Key_PageUp, 0, "PgUp"},
    {117, 0xffff, Qt::Key_Delete, 0, "Del"},
    {118, 0xffc1, Qt::Key_F4, 0, "F4"},
    {119, 0xff57, Qt::Key_End, 0, "End"},
    {120, 0xffbf, Qt::Key_F2, 0, "F2"},
    {121, 0xff56, Qt::Key_PageDown, 0, "PgDn"},
    {122, 0xffbe, Qt::Key_F1, 0, "F1"},
    {123, 0xff51, Qt::Key_Left, 0, ""},
    {124, 0xff53, Qt::Key_Right, 0, ""},
    {125, 0xff54, Qt::Key_Down, 0, ""},
    {126, 0xff52, Qt::Key_Up, 0, ""},
};

} // namespace

// Code 0 is the A key, so a missing row has to be told by an empty optional and not by zero. Code
// 18, for example, gives '1' (0x31), while 10 has no row and gives none.
std::optional<std::uint32_t> keysymForVirtualKey(std::uint16_t code)
{
    for (const KeyRow &row : rows)
        if (row.code == code)
            return row.keysym;
    return std::nullopt;
}

std::optional<VirtualKey> virtualKeyForQtKey(int qtKey)
{
    // The match is by symbol: Key_Exclam finds the second Qt key of row 18 and returns code 18
    // with "1". Return and Enter share code 36 in the same way. Without the test against 0, a
    // qtKey of 0 would match the first row and come back as A. The number must carry no modifier
    // bits, or no row matches.
    for (const KeyRow &row : rows)
        if (row.qtKey == qtKey || (row.shiftedQtKey != 0 && row.shiftedQtKey == qtKey))
            return VirtualKey{row.code, row.characters};
    return std::nullopt;
}

} // namespace velquin
