// Counts every call of the global operator new in this test program.
#pragma once

long allocationCount() noexcept;
