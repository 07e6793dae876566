// Keeps an object library non-empty before its folders fill up.
