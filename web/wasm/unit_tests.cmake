# The unit tests built for WebAssembly and run under node: the tests of the
# pure modules, by the names their modules give them (zorvik_test). Read by
# web/wasm (which builds them) and by web/ (which registers them with the
# native build's ctest).
set(ZORVIK_WASM_TESTS shortstr_test charclass_test radix_test keyboard_test pc_keys_test
                      alt_keypad_test scan_codes_test key_names_test decoder_test csi_parser_test
                      kitty_report_test console_test dialogue_test command_line_test
                      browser_keys_test)
