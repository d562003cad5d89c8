# The machine and the delivery that the demo and the Windows and delivery test scripts all run:
# the optics-store product installed at the release before this update, and the build's package
# of this update with its Setup.lst. Only data; scripts/lib/escenario.sh reads it and does the work.

# The delivery: the build's default package (INSTALAR_PAQUETE in CMakeLists.txt) and the update
# descriptor the maker writes beside its archive, one line after another.
scenario_package=" Corvena_DllsBriolux"
scenario_setup_lst=('[PROGRAMA]' VIMO '[VERSION]' 252 '[REVISION]' 3 '[FECHA VERSION]' 19/01/2025)

# The machine: the product's settings as its own setup writes them, each "key|value|data" under
# HKCU\Software\VB and VBA Program Settings, and its data folder on drive C.
scenario_settings=(
  'LUNDRA\BDD|RUTABDDEMPRESA|C:\Programas\Vimo\BDD'
  'LUNDRA\VERSION|FECHA_VERSION|02/12/2024'
  'LUNDRA\VERSION|NUM_REVISION|2'
  'LUNDRA\VERSION|VERSION|251'
)
scenario_data_folder=Programas/Vimo/BDD

# The maker's servers: the web server's address page gives this public address; the report
# goes to the support mailbox from the sender's.
scenario_public_address=203.0.113.9
scenario_support=soporte@example.test
scenario_sender=instalaciones@example.test

# The console run: the line that ends each screen and the answer a person types to it.
scenario_answers=(
  '[C] Continuar   [A] Salir|c'
  '[X] Examinar   [S] Siguiente   [A] Salir|s'
  '[C] Cerrar|c'
)
scenario_finish_text='Instalación realizada satisfactoriamente'

# What the install leaves: the controls, each in the system folder and in the package's folder
# on drive C; the registering batch files it starts from the package's folder; and one report
# mail to support whose body holds these lines.
scenario_package_folder=Programas/Instalar/Corvena_Dlls
scenario_controls=(MSCOMCT2.OCX filevw70.ocx)
scenario_batch_files=(x64_REGISTRA_FILEVW70_OCX x64_REGISTRA_MSCOMCT2_OCX)
scenario_mail_body=('Programa: VIMO' "$scenario_public_address")
