// Disk files of the emulated DOS, known by number while open (3 and 4; the serial line and
// the printer, files 1 and 2, are devices of their own). Names are relative to the current
// directory. Every function that can fail returns a Failure: 0 or the system's error number.
//
// - Where a file is expected only a regular file is taken: a folder, a FIFO, a socket or a
//   device is refused (see isNotAFile), and no open waits for another program. Output and
//   append may also go to a character device that is not a terminal, such as /dev/null.
// - Input: the file is read through a fixed buffer as it is taken, up to its first Ctrl-Z;
//   one with no CR before that end is a Linux text file, whose LFs end its lines.
// - A name that does not exist as given is matched folder by folder without regard to case,
//   as DOS would, an exact match winning; a file to be created keeps its name as given
//   unless an entry differing only in case exists.
// - Output: the file is written to a temporary file in the same folder and renamed over the
//   old one only when it has been closed completely, so a failed write leaves the old file.
//   An existing device is written directly. The file holds exactly the bytes written: the
//   settings files are laid out without an end mark.
// - Append: the end mark is the run of Ctrl-Z that ends the file (one Ctrl-Z, or the padding
//   of a 128-byte block); writing continues at its first byte, the file cut there. A Ctrl-Z
//   with other bytes after it is text and stays. With no mark, writing goes on after the
//   end. Every write goes to the operating system at once, so nothing shown is lost if the
//   program dies. Closing adds one Ctrl-Z, so a file appended to several times holds one
//   continuous text and one mark.
#pragma once

#include <string>
#include <string_view>

#include "base/failure.h"
#include "pc/textreader.h"

enum class FileMode { Input, Output, Append };

struct DosFile {
    bool open = false;
    FileMode mode = FileMode::Input;
    std::string name;          // as given to fileOpen
    std::string path;          // the directory entry it resolved to
    int fd = -1;
    std::string tempPath;      // Output: the file being written, empty for a device
    Failure error = 0;         // Output: the first failed write; the close then drops the file
    TextSource text;           // Input
};

inline constexpr int firstFileNumber = 3;
inline constexpr int lastFileNumber = 4;

struct DosFiles {
    DosFile files[lastFileNumber + 1];
};

// Opens file `number` (3 or 4) as `name`. Fails with EBADF for another number, EBUSY when it
// is open, a refusal isNotAFile names, or the system's error.
Failure fileOpen(DosFiles& dos, int number, const std::string& name, FileMode mode);
// Writes all of `bytes`. Fails with EBADF when the file is not open for writing, or with the
// system's error; an Output file then keeps failing with it.
Failure fileWrite(DosFiles& dos, int number, std::string_view bytes);
// Closing a file that is not open does nothing and succeeds. The number is free afterwards
// even when the close fails. An Output file whose write failed is dropped, and its close
// returns that failure again.
Failure fileClose(DosFiles& dos, int number);
bool fileIsOpen(const DosFiles& dos, int number);
const std::string& fileName(const DosFiles& dos, int number);

// Input files only: at the end, fileAtEnd is true and the readers return false. A failed
// read ends the file as well; fileReadError then gives its error, else 0.
bool fileAtEnd(DosFiles& dos, int number);
bool fileReadLine(DosFiles& dos, int number, std::string& line, FullLine full = FullLine::EndsAnEmptyOne);
bool fileReadItem(DosFiles& dos, int number, std::string& item);
Failure fileReadError(const DosFiles& dos, int number);

// The failures of fileOpen that mean the name is not a file: a folder, a FIFO, a socket,
// or a device (for writing: a terminal or a block device).
bool isNotAFile(Failure err);

// The program's way out: closes every open file, ignoring failures.
void fileCloseAll(DosFiles& dos);
