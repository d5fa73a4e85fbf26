#pragma once

#include "fulltext/ts_base.h"

class TtsEngine;

namespace fulltext {

/// TtsEngine::SetState for a change that must not stay half made (an update hook entering
/// esUpdate, a search entering esSearch): when a handler raises, the engine goes back to the
/// states it had (SetState again, so the components hear the states left) before the error
/// goes on, and the next call enters them afresh, reading again what entering reads (the
/// index settings, the tables, the record range). SetState alone keeps the new set when a
/// handler raises: an index build (esMake) relies on that to end a build that failed to
/// start, and an engine left so in esUpdate would skip entering at every later hook.
void SetStateOrGoBack(TtsEngine& engine, TEngineStates newStates);

}  // namespace fulltext
