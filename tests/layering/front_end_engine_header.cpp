// Built as a front end: the engine's header is not on its include path, so this does not
// compile (Layering.FrontEndCannotIncludeEngine).
#include "Common/iso/zuna_iso_base.h"

int ProbeEngine()
{
    CZUNA_ISO_Base engine;
    return engine.IsOpen() ? 1 : 0;
}
