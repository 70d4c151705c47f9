#pragma once

// Delivers every message waiting on the framework's queue (the test runs on the message thread).
void deliverPendingMessages();
