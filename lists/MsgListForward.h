#pragma once
// The text of a message forwarded into another area: the original's control lines (kludges,
// SEEN-BY and PATH) are left out and its tear and origin lines defused, so that the forward
// leaves with exactly one of each, its own.

#include <string>

std::string ForwardedBody(const char* body);
