#pragma once
#include "RmlUi/Core/Log.h"
#include "RmlUi/Core/Types.h"

namespace Rml {

class SystemInterface {
  public:
    virtual ~SystemInterface();
    virtual double GetElapsedTime();
    // The default writes the message to standard error; returns whether to go on.
    virtual bool LogMessage(Log::Type type, const String &message);
};

} // namespace Rml
