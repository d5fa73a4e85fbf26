#pragma once

// The extraction a shell runs most: plain archives into a folder, done without the
// Qt-based zip component (whose libraries take longer to load than a small archive takes
// to extract). Plain C++ and the C library only.

namespace quickextract {

/// Runs `quorrel-run extract ...` or `quorrel-run test ...` when the command line and the
/// archive are of the plain kind: the options -d, -p, -o and -X, one archive and no names; an archive on one disk,
/// without ZIP64 records, encryption or a prefix, stored or deflated entries with printable
/// ASCII names, nothing refused by the expansion limits, no link entries (a test: every
/// entry read whole and its CRC-32 checked, nothing written). Answers the exit
/// status, having printed what the full program prints; or -1 when the run is for the
/// full program, which then does all of it: before anything is written, or after taking
/// back what this run wrote (files it made, folders it made) on the first thing that is
/// not the plain case (a name in the way, bad data, a folder that cannot be made, a file
/// system without unnamed files). A file it replaced (with -o) holds what the full program
/// writes there again.
int Extract(int argc, char** argv);

}  // namespace quickextract
