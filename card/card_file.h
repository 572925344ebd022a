// The card file: its bytes (card_codec.h) and the file on the disk
// (card_store.h).
#pragma once

#include "card/card_codec.h"
#include "card/card_store.h"
