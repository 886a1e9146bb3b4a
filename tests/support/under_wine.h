#pragma once

// Whether the tests run under Wine (never on Linux).
bool UnderWine(void);
