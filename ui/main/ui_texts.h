// The window's text table lives with the window core.
#pragma once

#include "ui/core/ui_texts.h"
