#pragma once
// Why a test is skipped on Windows, said once for the tests that share the reason.

// Why a test of symbolic links is skipped on Windows.
inline const char k_no_symbolic_links[] =
    "the C++ library makes no symbolic links on Windows, where they need a privilege";

// Why a test that ends a program with SIGTERM or SIGINT is skipped on Windows: there a test
// would send the console's Ctrl+C or close, and under Wine a program started without a
// terminal has no console to send them through. The host test test_e2e_wine_ctrl_c sends the
// Windows build SIGINT, which Wine turns into the console's Ctrl+C.
inline const char k_no_console_events[] =
    "under Wine a test cannot send another program the console's Ctrl+C or close (it has no console); "
    "test_e2e_wine_ctrl_c sends Ctrl+C from the host";
