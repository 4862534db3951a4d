#pragma once

// The send handlers' notices and the send area's refusal (transmit/ says
// them as codes and counts), in the window's language.

#include "transmit/SendHandlers.h"

#include <QString>

QString sendNoticeText(SendNotice notice);
// A paste or drop of `chars` characters the send area does not take.
QString sendAreaRefusalText(qsizetype chars);
