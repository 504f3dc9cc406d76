// The client window's one state record.
#include "core/view_state.h"

ViewState viewState;
