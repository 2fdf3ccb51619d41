-- Frames at both ends of a 64-bit time.
INSERT INTO frames VALUES (-9223372036854775808, x'02', 'ok'), (0, x'02', 'ok'),
                          (9223372036854775807, x'02', 'ok');
