-- A stored report whose role is 1 MB of text.
INSERT INTO reports VALUES (1768467600000, 1, 0, 1, printf('%.*c', 1000000, 'x'), 20, 3.3);
