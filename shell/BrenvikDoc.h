#pragma once

// The program's document: it holds nothing; everything hangs off the view.
class CBrenvikDoc {
public:
    bool OnNewDocument() { return true; }
};
