Some comment
S1050060AB