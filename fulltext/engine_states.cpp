/*
 * Sets an engine's states and, should that throw, puts back the set read beforehand through a
 * scope guard.
 */
#include "fulltext/engine_states.h"

#include "fulltext/ts_engine.h"

#include "platform/base/scope_exit.h"

namespace fulltext {

void SetStateOrGoBack(TtsEngine& engine, TEngineStates newStates) {
    const TEngineStates before = engine.States();
    base::ScopeFail back([&] { engine.SetState(before); });
    engine.SetState(newStates);
}

}  // namespace fulltext
