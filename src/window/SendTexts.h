#pragma once

// The send handlers' notices (transmit/ says them as codes), in the
// window's language.

#include "transmit/SendHandlers.h"

#include <QString>

QString sendNoticeText(SendNotice notice);
