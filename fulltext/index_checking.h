#pragma once

namespace fulltext {

/// True when the word indexes and the sets made from them check themselves (after each
/// recovery, a word table against a fresh build; a count taken as known, against a count of
/// the bits): the environment variable DOSSARA_INDEX_CHECK is "check", which the shared main
/// of the test programs sets for them and for the programs they start.
bool IndexChecking();

}  // namespace fulltext
