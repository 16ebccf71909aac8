#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Byte length of the longest prefix of text that is at most maxBytes long and does not end
// inside a UTF-8 sequence.
std::size_t Utf8CutLength(std::string_view text, std::size_t maxBytes);

// The longest prefix of text of at most maxBytes that does not split a UTF-8 character.
std::string Utf8Cut(std::string_view text, std::size_t maxBytes);

// Copies at most size-1 bytes of text into buffer, never splitting a UTF-8 character, and
// terminates it. Does nothing for a null buffer or size <= 0.
void Utf8CopyCut(char* buffer, int size, std::string_view text);

// UTF-8 <-> wchar_t (UTF-32 on Linux). Invalid input bytes become U+FFFD.
std::wstring Utf8ToWide(std::string_view text);
std::string WideToUtf8(std::wstring_view text);
