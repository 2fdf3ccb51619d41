-- Times that run backwards, past the first and the last row's.
INSERT INTO frames VALUES (1768467600000, x'02', 'ok'), (1768467605000, x'02', 'ok'),
                          (1768460000000, x'02', 'ok'), (1768467700000, x'02', 'ok'),
                          (1768467601000, x'02', 'ok');
