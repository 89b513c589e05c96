# The unit tests built for WebAssembly and run under node: the tests of the
# pure modules, each with the test sources it needs beyond the modules
# themselves. Read by web/wasm (which builds them) and by web/ (which
# registers them with the native build's ctest).
set(ZORVIK_WASM_TESTS shortstr_test charclass_test radix_test keyboard_test pc_keys_test
                      alt_keypad_test scan_codes_test key_names_test decoder_test csi_parser_test
                      kitty_report_test console_test dialogue_test command_line_test
                      browser_keys_test)
set(ZORVIK_WASM_TEST_shortstr_test shortstr/counted_string_test.cpp shortstr/shortstr_test.cpp)
set(ZORVIK_WASM_TEST_charclass_test charclass/charclass_test.cpp)
set(ZORVIK_WASM_TEST_radix_test radix/radix_test.cpp)
set(ZORVIK_WASM_TEST_keyboard_test keyboard/keyboard_test.cpp)
set(ZORVIK_WASM_TEST_pc_keys_test keyboard/pc_keys_test.cpp)
set(ZORVIK_WASM_TEST_alt_keypad_test keyboard/alt_keypad_test.cpp)
set(ZORVIK_WASM_TEST_scan_codes_test keyboard/scan_codes_test.cpp)
set(ZORVIK_WASM_TEST_key_names_test keyboard/key_names_test.cpp)
set(ZORVIK_WASM_TEST_decoder_test keyboard/decoder_test.cpp)
set(ZORVIK_WASM_TEST_csi_parser_test keyboard/csi_parser_test.cpp)
set(ZORVIK_WASM_TEST_kitty_report_test keyboard/kitty_report_test.cpp)
set(ZORVIK_WASM_TEST_console_test
    console/console_test.cpp console/control_sequence_test.cpp console/display_test.cpp
    console/glyphs_test.cpp console/screen_text_test.cpp console/size_notice_test.cpp
    console/model_terminal.cpp console/model_terminal_test.cpp console/vt_model.cpp)
set(ZORVIK_WASM_TEST_dialogue_test dialogue/dialogue_test.cpp)
set(ZORVIK_WASM_TEST_command_line_test dialogue/command_line_test.cpp)
set(ZORVIK_WASM_TEST_browser_keys_test web/browser_keys_test.cpp)
