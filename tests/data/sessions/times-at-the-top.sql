-- Times at the top end only.
INSERT INTO frames VALUES (9223372036854775000, x'02', 'ok'), (9223372036854775807, x'02', 'ok');
