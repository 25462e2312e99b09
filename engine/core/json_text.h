#pragma once
// Reading and writing JSON text (nlohmann-json's lexer, parser and serializer) is some hundred
// kilobytes of code that a file compiles as soon as it calls parse() or dump(); many batches do,
// and the linker then keeps one copy and throws the others away. These declarations have every
// file call the one copy json_text.cpp compiles, for the inputs the tree parses from (a string, a
// string's characters, a stream). Calls may still be inlined: only the out-of-line copies go. The
// build's precompiled header includes this right after nlohmann-json, so every file sees it; a
// build without one compiles each file's own copy as before.
#include <nlohmann/json.hpp>

#include <string>

#define GLOM_JSON_READER(extern_, Input)                                                       \
    extern_ template class nlohmann::detail::lexer<nlohmann::json, Input>;                     \
    extern_ template class nlohmann::detail::parser<nlohmann::json, Input>;                    \
    extern_ template bool nlohmann::detail::parser<nlohmann::json, Input>::sax_parse_internal( \
        nlohmann::detail::json_sax_dom_parser<nlohmann::json>*);                               \
    extern_ template bool nlohmann::detail::parser<nlohmann::json, Input>::sax_parse_internal( \
        nlohmann::detail::json_sax_dom_callback_parser<nlohmann::json>*);

#define GLOM_JSON_TEXT(extern_)                                                                      \
    extern_ template class nlohmann::detail::serializer<nlohmann::json>;                             \
    extern_ template class nlohmann::detail::json_sax_dom_parser<nlohmann::json>;                    \
    extern_ template class nlohmann::detail::json_sax_dom_callback_parser<nlohmann::json>;           \
    GLOM_JSON_READER(extern_, nlohmann::detail::iterator_input_adapter<const char*>)                 \
    GLOM_JSON_READER(extern_, nlohmann::detail::iterator_input_adapter<std::string::const_iterator>) \
    GLOM_JSON_READER(extern_, nlohmann::detail::input_stream_adapter)

GLOM_JSON_TEXT(extern)
