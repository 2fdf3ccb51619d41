-- A capture that pauses for 54 years between two frames.
INSERT INTO frames VALUES (1000, x'02000102', 'ok'), (1700000001000, x'02000102', 'ok');
