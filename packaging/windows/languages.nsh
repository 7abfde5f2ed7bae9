; Our own texts in every language installer.nsi inserts with MUI_LANGUAGE (included after those, for
; the LANG_* ids); makensis -WX stops the build when a text lacks one. A text that names a button
; uses the label Windows gives it in that language.

; Above the uninstaller's components, whose second box deletes the data.
LangString DATA_STAYS_TEXT ${LANG_ENGLISH} "${PRODUCT_NAME}'s browsing data (sign-ins, cookies, site storage) stays on this computer unless you tick it below."
LangString DATA_STAYS_TEXT ${LANG_GERMAN} "Die Browserdaten von ${PRODUCT_NAME} (Anmeldungen, Cookies, Website-Speicher) bleiben auf diesem Computer, es sei denn, Sie wählen sie unten aus."
LangString DATA_STAYS_TEXT ${LANG_FRENCH} "Les données de navigation de ${PRODUCT_NAME} (connexions, cookies, stockage des sites) restent sur cet ordinateur, sauf si vous cochez la case ci-dessous."
LangString DATA_STAYS_TEXT ${LANG_SPANISH} "Los datos de navegación de ${PRODUCT_NAME} (inicios de sesión, cookies, almacenamiento de sitios) se conservan en este equipo, a menos que marque la casilla de abajo."
LangString DATA_STAYS_TEXT ${LANG_PORTUGUESEBR} "Os dados de navegação do ${PRODUCT_NAME} (logins, cookies, armazenamento de sites) continuam neste computador, a menos que você marque a opção abaixo."
LangString DATA_STAYS_TEXT ${LANG_ITALIAN} "I dati di navigazione di ${PRODUCT_NAME} (accessi, cookie, archiviazione dei siti) restano su questo computer, a meno che non selezioni la casella qui sotto."
LangString DATA_STAYS_TEXT ${LANG_JAPANESE} "${PRODUCT_NAME} の閲覧データ (サインイン情報、Cookie、サイトのストレージ) は、下のチェック ボックスをオンにしない限り、このコンピューターに残ります。"
LangString DATA_STAYS_TEXT ${LANG_SIMPCHINESE} "除非勾选下方的选项，否则 ${PRODUCT_NAME} 的浏览数据（登录信息、Cookie、网站存储）将保留在这台电脑上。"
LangString DATA_STAYS_TEXT ${LANG_RUSSIAN} "Данные браузера ${PRODUCT_NAME} (данные для входа, файлы cookie, хранилище сайтов) останутся на этом компьютере, если вы не отметите их ниже."
LangString DATA_STAYS_TEXT ${LANG_ARABIC} "تبقى بيانات التصفح في ${PRODUCT_NAME} (تسجيلات الدخول وملفات تعريف الارتباط وتخزين المواقع) على هذا الكمبيوتر ما لم تحددها أدناه."

; The uninstaller's second component.
LangString DELETE_DATA_SECTION ${LANG_ENGLISH} "Also delete the browsing data"
LangString DELETE_DATA_SECTION ${LANG_GERMAN} "Auch die Browserdaten löschen"
LangString DELETE_DATA_SECTION ${LANG_FRENCH} "Supprimer aussi les données de navigation"
LangString DELETE_DATA_SECTION ${LANG_SPANISH} "Eliminar también los datos de navegación"
LangString DELETE_DATA_SECTION ${LANG_PORTUGUESEBR} "Excluir também os dados de navegação"
LangString DELETE_DATA_SECTION ${LANG_ITALIAN} "Elimina anche i dati di navigazione"
LangString DELETE_DATA_SECTION ${LANG_JAPANESE} "閲覧データも削除する"
LangString DELETE_DATA_SECTION ${LANG_SIMPCHINESE} "同时删除浏览数据"
LangString DELETE_DATA_SECTION ${LANG_RUSSIAN} "Также удалить данные браузера"
LangString DELETE_DATA_SECTION ${LANG_ARABIC} "حذف بيانات التصفح أيضًا"

; The uninstaller's message box (Retry, Cancel) when the program cannot be deleted.
LangString RUNNING_RETRY ${LANG_ENGLISH} "${PRODUCT_NAME} is running. Close it, then click Retry."
LangString RUNNING_RETRY ${LANG_GERMAN} "${PRODUCT_NAME} wird gerade ausgeführt. Schließen Sie das Programm und klicken Sie dann auf „Wiederholen“."
LangString RUNNING_RETRY ${LANG_FRENCH} "${PRODUCT_NAME} est en cours d'exécution. Fermez-le, puis réessayez."
LangString RUNNING_RETRY ${LANG_SPANISH} "${PRODUCT_NAME} se está ejecutando. Ciérrelo y haga clic en Reintentar."
LangString RUNNING_RETRY ${LANG_PORTUGUESEBR} "O ${PRODUCT_NAME} está em execução. Feche-o e tente novamente."
LangString RUNNING_RETRY ${LANG_ITALIAN} "${PRODUCT_NAME} è in esecuzione. Chiudilo, quindi fai clic su Riprova."
LangString RUNNING_RETRY ${LANG_JAPANESE} "${PRODUCT_NAME} が実行中です。終了してから [再試行] をクリックしてください。"
LangString RUNNING_RETRY ${LANG_SIMPCHINESE} "${PRODUCT_NAME} 正在运行。请将其关闭，然后单击“重试”。"
LangString RUNNING_RETRY ${LANG_RUSSIAN} "Программа ${PRODUCT_NAME} запущена. Закройте её и повторите попытку."
LangString RUNNING_RETRY ${LANG_ARABIC} "${PRODUCT_NAME} قيد التشغيل. أغلقه، ثم أعد المحاولة."

; The uninstaller's status line when the program was left running.
LangString RUNNING_NOTHING_REMOVED ${LANG_ENGLISH} "${PRODUCT_NAME} is running: nothing was removed."
LangString RUNNING_NOTHING_REMOVED ${LANG_GERMAN} "${PRODUCT_NAME} wird ausgeführt: Es wurde nichts entfernt."
LangString RUNNING_NOTHING_REMOVED ${LANG_FRENCH} "${PRODUCT_NAME} est en cours d'exécution : rien n'a été supprimé."
LangString RUNNING_NOTHING_REMOVED ${LANG_SPANISH} "${PRODUCT_NAME} se está ejecutando: no se ha eliminado nada."
LangString RUNNING_NOTHING_REMOVED ${LANG_PORTUGUESEBR} "O ${PRODUCT_NAME} está em execução: nada foi removido."
LangString RUNNING_NOTHING_REMOVED ${LANG_ITALIAN} "${PRODUCT_NAME} è in esecuzione: non è stato rimosso nulla."
LangString RUNNING_NOTHING_REMOVED ${LANG_JAPANESE} "${PRODUCT_NAME} が実行中のため、何も削除されませんでした。"
LangString RUNNING_NOTHING_REMOVED ${LANG_SIMPCHINESE} "${PRODUCT_NAME} 正在运行，未删除任何内容。"
LangString RUNNING_NOTHING_REMOVED ${LANG_RUSSIAN} "Программа ${PRODUCT_NAME} запущена: ничего не удалено."
LangString RUNNING_NOTHING_REMOVED ${LANG_ARABIC} "${PRODUCT_NAME} قيد التشغيل: لم تتم إزالة أي شيء."
