#include "card/card_state.h"
