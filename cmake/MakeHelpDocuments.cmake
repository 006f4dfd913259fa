# cmake -DSOFFICE=... -DSOURCE=guide.html -DWORK=folder -DOUTPUT=guide.pdf -DSTAMP=file -P MakeUserGuide.cmake
# Converts the guide in a folder of its own with a profile of its own (an office suite already running for the
# user does not take the job over), within a time limit, and moves the PDF into place only when it is whole.
# The page is read as a text document, not as a web page: the web layout drops the title heading and puts an
# empty first page before the text.
file(MAKE_DIRECTORY ${WORK})
file(REMOVE_RECURSE ${WORK}/out)
set(made FALSE)
if(NOT SOFFICE OR NOT EXISTS "${SOFFICE}")
  message(WARNING "No office suite converter (soffice) was found: the user guide PDF is not made.")
else()
  execute_process(
    COMMAND ${SOFFICE} -env:UserInstallation=file://${WORK}/profile --headless --norestore --nolockcheck
            "--infilter=HTML (StarWriter)" --convert-to pdf:writer_pdf_Export --outdir ${WORK}/out ${SOURCE}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 240)
  get_filename_component(name ${SOURCE} NAME_WE)
  set(pdf ${WORK}/out/${name}.pdf)
  if(result EQUAL 0 AND EXISTS ${pdf})
    file(SIZE ${pdf} size)
    if(size GREATER 1000)
      file(RENAME ${pdf} ${OUTPUT})
      set(made TRUE)
    endif()
  endif()
  if(NOT made)
    message(WARNING "The user guide PDF could not be made (${result}): ${err}")
  endif()
endif()
# The stamp is written either way: a build without the guide is not slowed by trying again each time.
file(WRITE ${STAMP} "${made}\n")
