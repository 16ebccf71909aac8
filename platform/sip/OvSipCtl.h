#pragma once
// The SIP intercom as the program uses it.
#include "sip/OvSipClient.h"
#include "sip/OvSipClientManager.h"
