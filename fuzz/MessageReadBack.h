#pragma once
// What a message becomes when its JSON form is read back: the type is
// written as an unsigned number but read as a signed 32-bit one, so a type
// above 2147483647 ("-1" read earlier is kept as 4294967295) reads back as the
// default 4. Every other field comes back unchanged.
#include <cstdint>

#include "core/EventLogMessage.h"

inline TEventLogMessage MessageAfterReadBack(TEventLogMessage AMessage) {
  if (AMessage.MessageType() > INT32_MAX) AMessage.SetMessageType(TEventLogMessage::DefaultMessageType);
  return AMessage;
}

inline TEventLogMessageList ListAfterReadBack(const TEventLogMessageList& AList) {
  TEventLogMessageList expected;
  for (int i = 0; i < AList.Count(); ++i) expected.Add(MessageAfterReadBack(AList[i]));
  return expected;
}
