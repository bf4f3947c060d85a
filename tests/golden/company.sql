-- A small company whose whole salary-curve file is tests/golden/curva_salarial.txt (run as
-- tests/generate/golden_file_test.cpp says). One statement a line; loaded into either engine
-- after the schema is made. E001: every amount, leasing, both field bonuses, vehicle and
-- motorcycle, a band, a name in Windows-1252. E002: integral salary, the latest of two
-- salaries. E004: fortnightly payroll, no birth date, no last raise, a level without a band.
-- E003 (status R) and E005 (union relation Z9) are not selected.
INSERT INTO VSY VALUES (25.0, 'INT');
INSERT INTO RSI VALUES ('01', 'Sindicato de Base');
INSERT INTO RSI VALUES ('02', 'Direccion');
INSERT INTO ARE VALUES ('A1', 'Administracion');
INSERT INTO ARE VALUES ('A2', 'Produccion');
INSERT INTO CCO VALUES ('CC1', 'Contabilidad', 'PEP-0001');
INSERT INTO CCO VALUES ('CC2', 'Planta Norte', 'PEP-0002');
INSERT INTO OFI VALUES ('', 'OF1', 'Analista');
INSERT INTO OFI VALUES ('', 'OF2', 'Operario');
INSERT INTO CTB VALUES ('IND', 'Indefinido');
INSERT INTO CTB VALUES ('FIJ', 'Termino fijo');
INSERT INTO TNM VALUES ('MENS', 'Mensual', 30, 1, 30);
INSERT INTO TNM VALUES ('QUIN', 'Quincenal', 30, 1, 15);
INSERT INTO VEP VALUES ('NIVEL', 'Nivel salarial');
INSERT INTO VEP VALUES ('HAY', 'Evaluacion HAY');
INSERT INTO TIM VALUES ('01', 3, 'Nivel 3', 2000000, 4000000);
INSERT INTO TIM VALUES ('01', 5, 'Nivel 5', 5000000, 9000000);
INSERT INTO EMP VALUES ('E001', 'Muñoz Peña', 'José', '01', '', 'A1', 'CC1', 'OF1', '79512345', 'IND', 'MENS', 'ORD', '1980-05-20', '2010-03-01', '2025-03-15');
INSERT INTO EMP VALUES ('E002', 'Garcia', 'Lucia', '01', '', 'A1', 'CC2', 'OF2', '52111222', 'FIJ', 'MENS', 'INT', '1975-11-30', '1999-08-16', '2024-12-01');
INSERT INTO EMP VALUES ('E003', 'Retirado', 'Pedro', '01', 'R', 'A1', 'CC1', 'OF1', '11111111', 'IND', 'MENS', 'ORD', '1960-01-01', '1990-01-01', '2020-01-01');
INSERT INTO EMP VALUES ('E004', 'Lopez', 'Andres', '02', '', 'A2', 'CC2', 'OF2', '1020304050', 'IND', 'QUIN', 'ORD', NULL, '2023-02-28', NULL);
INSERT INTO EMP VALUES ('E005', 'Fuera', 'Rango', 'Z9', '', 'A1', 'CC1', 'OF1', '22222222', 'IND', 'MENS', 'ORD', '1990-01-01', '2015-01-01', '2021-01-01');
INSERT INTO HSL VALUES ('E001', '2024-01-01', 3000000);
INSERT INTO HSL VALUES ('E001', '2025-03-15', 3450000);
INSERT INTO HSL VALUES ('E002', '2024-12-01', 10000000);
INSERT INTO HSL VALUES ('E002', '2023-06-01', 9000000);
INSERT INTO HSL VALUES ('E004', '2023-02-28', 1200000);
INSERT INTO ASE VALUES ('E001', 'LEAS', '0001', 500000);
INSERT INTO ASE VALUES ('E001', 'PCAM', '0010', 200000);
INSERT INTO ASE VALUES ('E001', 'PCAM', '0020', 100000);
INSERT INTO ASE VALUES ('E001', 'SVEH', '0030', 140000);
INSERT INTO ASE VALUES ('E001', 'SVEH', '0040', 50000);
INSERT INTO ASE VALUES ('E004', 'SVEH', '0040', 80000);
INSERT INTO EMV VALUES ('E001', 'NIVEL', '3');
INSERT INTO EMV VALUES ('E001', 'HAY', '420');
INSERT INTO EMV VALUES ('E002', 'NIVEL', '5');
INSERT INTO EMV VALUES ('E002', 'HAY', '610');
INSERT INTO EMV VALUES ('E004', 'NIVEL', '7');
