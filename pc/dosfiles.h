// Disk files of the emulated DOS, known by number while open (3 and 4; the serial line and
// the printer, files 1 and 2, are devices of their own). Names are relative to the current
// directory. Every function that can fail returns 0 or the system's error number.
//
// - Input: the whole file is read at open, up to its first Ctrl-Z; lines and items are then
//   read from memory.
// - In every mode a name that does not exist is matched without regard to case in its
//   folder, as DOS would, an exact match winning.
// - Output: the file is written to a temporary file in the same folder and renamed over the
//   old one only when it has been closed completely, so a failed write leaves the old file.
//   An existing name that is not a regular file (a device) is written directly. The file
//   holds exactly the bytes written: the settings files are laid out without an end mark.
// - Append: continues at the first Ctrl-Z in the file's last 128-byte block, overwriting the
//   mark (the file is cut there); with no mark there, after the end. Every write goes to the
//   operating system at once, so nothing shown is lost if the program dies. Closing adds
//   one Ctrl-Z, so a file appended to several times holds one continuous text and one mark.
#pragma once

#include <string>
#include <string_view>

enum class FileMode { Input, Output, Append };

struct DosFile {
    bool open = false;
    FileMode mode = FileMode::Input;
    std::string name;          // as given to fileOpen
    std::string path;          // the directory entry it resolved to
    int fd = -1;               // Output and Append
    std::string tempPath;      // Output: the file being written, empty for a device
    int error = 0;             // Output: the first failed write; the close then drops the file
    std::string content;       // Input: the bytes before the first Ctrl-Z
    std::size_t position = 0;  // Input: next byte of `content`
};

inline constexpr int firstFileNumber = 3;
inline constexpr int lastFileNumber = 4;

struct DosFiles {
    DosFile files[lastFileNumber + 1];
};

int fileOpen(DosFiles& dos, int number, const std::string& name, FileMode mode);
int fileWrite(DosFiles& dos, int number, std::string_view bytes);
// Closing a file that is not open does nothing and succeeds. The number is free afterwards
// even when the close fails. An Output file whose write failed is dropped, and its close
// returns that failure again.
int fileClose(DosFiles& dos, int number);
bool fileIsOpen(const DosFiles& dos, int number);
const std::string& fileName(const DosFiles& dos, int number);

// Input files only: at the end, fileAtEnd is true and the readers return false.
bool fileAtEnd(const DosFiles& dos, int number);
bool fileReadLine(DosFiles& dos, int number, std::string& line);
bool fileReadItem(DosFiles& dos, int number, std::string& item);

// The program's way out: closes every open file, ignoring failures.
void fileCloseAll(DosFiles& dos);
