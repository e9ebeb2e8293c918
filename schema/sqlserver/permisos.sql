-- The least a workstation's login needs in the business database, as a
-- role to add each login's user to. Run it in that database as its owner:
--   sqlcmd -S SRV1 -d GESTION -i permisos.sql
-- then, for each login:
--   CREATE USER ana FOR LOGIN ana;
--   ALTER ROLE recepcion_email ADD MEMBER ana;

CREATE ROLE recepcion_email;
GO

-- Mail is stored and looked up; no row is ever changed or deleted.
GRANT SELECT, INSERT ON V_MA_EMAILMOV TO recepcion_email;
-- Settings are read, and a missing one written with its default.
GRANT SELECT, INSERT, UPDATE ON TA_CONFIGURACION TO recepcion_email;
-- The user's mail settings and tasks, and what mail commands answer.
GRANT SELECT ON ta_usuarios TO recepcion_email;
GRANT SELECT ON TA_TAREAS TO recepcion_email;
GRANT SELECT ON TA_MENU TO recepcion_email;
GRANT SELECT ON MA_CUENTAS TO recepcion_email;
GRANT SELECT ON MA_CUENTASADIC TO recepcion_email;
-- The access audit and the error log gain rows.
GRANT SELECT, INSERT ON Control_Acceso TO recepcion_email;
GRANT SELECT, INSERT ON AUX_ERR TO recepcion_email;
GO
