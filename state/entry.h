// The names of the program's entries, the one thing the modes need to know of the top
// floor: an entry returns the name of the one that runs next, and app/run.cpp runs it.
#pragma once

enum class Entry {
    enterMenu,
    showMenu,
    exitProgram,
    enterReceive,
    startReceive,
    enterTransmit,
    startTransmit,
    renameReceiveFile,
    renameTransmitFile,
    enterTempMessage,
    personalize,
    enterHeaderTrailer,
    writeParmsFile,
    end,  // back to the operating system
};
