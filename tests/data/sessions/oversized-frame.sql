-- A stored frame of 1 MB.
INSERT INTO frames VALUES (1768467600000, zeroblob(1000000), 'ok');
